#include <QAccessible>
#include <QAccessibleInterface>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>

#include "WindowFixture.h"
#include "WindowTests.h"
#include "telemetry/DisplayText.h"
#include "ui/ChannelChart.h"
#include "ui/TelemetryDocument.h"

using namespace pelorin;

// What a screen reader hears of the main window: a name for every control,
// and descriptions and tooltips that tell channel, unit, value, record and time.
class AccessibilityTest : public QObject, public test::WindowFixture {
    Q_OBJECT

private:
    // A control a user acts on or reads a value from: its name is what a
    // screen reader says for it.
    static bool IsControl(QAccessibleInterface* node) {
        static const QList<QAccessible::Role> kControlRoles{
            QAccessible::PushButton, QAccessible::RadioButton, QAccessible::CheckBox,  QAccessible::EditableText,
            QAccessible::ScrollBar,  QAccessible::Slider,      QAccessible::SpinBox,   QAccessible::ComboBox,
            QAccessible::List,       QAccessible::PageTab,     QAccessible::MenuItem,  QAccessible::Chart};
        if (kControlRoles.contains(node->role())) return true;
        const auto* widget = qobject_cast<const QWidget*>(node->object());
        if (widget == nullptr) return false;
        // The charts draw themselves: a screen reader knows them only by their name.
        if (widget->inherits("QCustomPlot")) return true;
        // A widget of its own kind that takes the focus itself is a control too.
        return widget->focusPolicy() != Qt::NoFocus && widget->focusProxy() == nullptr;
    }
    // Walks the tree from `node`; the controls without a name, by object name and role.
    static void FindNameless(QAccessibleInterface* node, QStringList& nameless, int& controls) {
        if (node == nullptr || node->state().invisible) return;
        if (IsControl(node)) {
            ++controls;
            if (node->text(QAccessible::Name).trimmed().isEmpty()) {
                const QString object = node->object() != nullptr ? node->object()->objectName() : QString();
                nameless << QStringLiteral("%1 (role %2)").arg(object).arg(int(node->role()));
            }
        }
        for (int i = 0; i < node->childCount(); ++i) FindNameless(node->child(i), nameless, controls);
    }
    void OpenShownWindowWithRecords() {
        OpenWindow();
        OpenWith({SamplePass()});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

private slots:
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    void everyControlHasAName() {
        OpenShownWindowWithRecords();
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window_.get());
        QVERIFY(root != nullptr);
        QStringList nameless;
        int controls = 0;
        FindNameless(root, nameless, controls);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral(", "))));
        // The walk reached the table: 63 buttons and 63 boxes at least.
        QVERIFY2(controls > 2 * 63, qPrintable(QString::number(controls)));
    }

    void valueBoxesAndButtonsTellChannelUnitValueRecordAndTime() {
        OpenShownWindowWithRecords();
        window_->Document().ShowRecord(20);
        const TelemetryRecord& record = window_->Document().Records().At(20);
        auto* box = Child<QLineEdit>(QStringLiteral("Text1_6"));
        QCOMPARE(box->accessibleName(), QStringLiteral("Battery 1 Volt"));
        QCOMPARE(box->accessibleDescription(),
                 QStringLiteral("V, record 20, ") + QString::fromStdString(record.Timestamp));
        QCOMPARE(box->toolTip(), QStringLiteral("Battery 1 Volt [V]\nraw value ") +
                                     QString::fromStdString(SignificantNumberText(record.Values[6], '.')));
        // A named state's tooltip tells the number behind the name.
        QVERIFY2(Child<QLineEdit>(QStringLiteral("Text1_3"))->toolTip().startsWith(QStringLiteral("Status ADCS\nraw value ")),
                 qPrintable(Child<QLineEdit>(QStringLiteral("Text1_3"))->toolTip()));
        auto* button = Child<QRadioButton>(QStringLiteral("Option1_6"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Battery 1 Volt"));
        QVERIFY(button->toolTip().startsWith(QStringLiteral("Chart Battery 1 Volt [V]")));
        const QString stepped = QStringLiteral("record 20 of 40, ") + QString::fromStdString(record.Timestamp);
        QCOMPARE(Child<QLineEdit>(QStringLiteral("Text2"))->accessibleDescription(), stepped);
        QCOMPARE(Scroll()->accessibleDescription(), stepped);
        QCOMPARE(window_->Chart().accessibleName(), QStringLiteral("Chart of Battery 1 Volt (V)"));
        QCOMPARE(window_->Chart().accessibleDescription(),
                 QStringLiteral("40 records; record 20, ") + QString::fromStdString(record.Timestamp) +
                     QStringLiteral(": ") + Value(6));
        // Without records the boxes say so, not an old record's number.
        OpenWith({Capture("empty.kss", {})});
        QCOMPARE(box->accessibleDescription(), QStringLiteral("V, no record shown"));
        QCOMPARE(box->toolTip(), QStringLiteral("Battery 1 Volt [V]"));
    }
};

int RunAccessibilityTest(int argc, char** argv) {
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessibilityTest.moc"
