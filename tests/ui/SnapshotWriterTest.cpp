/*
 * Checks the two picture savers, SaveBmp and WriteTransparentPng, inside a temporary folder made
 * fresh for each test. A save over an older file must replace it and leave only that file. A save
 * cut short by a file-size limit must fail with EFBIG, keep the older bytes and leave no other
 * entry. A missing folder must give ENOENT along with the path. NconvertArguments must put an
 * absolute BMP path after its fixed options. The replace and failure tests run once for each
 * format through Save, using the rows from AddFormatRows.
 */
#include <cerrno>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

#include "support/TempFolder.h"
#include "ui/SnapshotWriter.h"

using namespace pelorin;

namespace {

// While it lives, no file of this process grows past `bytes`: a write
// beyond fails as on a full disk, which root cannot wave through.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        // SIGXFSZ is ignored so that a write past the limit returns an error the saver can report,
        // rather than the signal ending the process; the old handler is kept for the destructor.
        handlerBefore_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        // Only the soft limit is lowered; the hard limit stays as it was, so the destructor can
        // raise the soft limit back to its old value.
        limit.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handlerBefore_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsSet() const { return set_; }

private:
    rlimit before_{};
    void (*handlerBefore_)(int) = SIG_DFL;
    bool set_ = false;
};

// Noise, so that neither format can pack it below a few kilobytes.
QImage NoisyPicture() {
    QImage picture(120, 90, QImage::Format_RGB32);
    // Seed 7 draws the same pixels on every run; setting the top byte to 0xFF makes each pixel
    // opaque, as Format_RGB32 stores it.
    QRandomGenerator random(7);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, random.generate() | 0xFF000000u);
    }
    return picture;
}

FileResult Save(const QString& format, const QImage& picture, const QString& path) {
    // Any format text other than "BMP" goes to the PNG writer.
    return format == QStringLiteral("BMP") ? ui::SaveBmp(picture, path) : ui::WriteTransparentPng(picture, path);
}

}  // namespace

class SnapshotWriterTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempFolder> folder_;

    QString FolderPath() const { return QString::fromStdString(folder_->Path().string()); }
    QStringList FolderEntries() const {
        // Hidden and System are included so that a leftover file whose name starts with a dot
        // still shows up and fails the comparison.
        return QDir(FolderPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    static void AddFormatRows() {
        QTest::addColumn<QString>("format");
        QTest::newRow("BMP") << QStringLiteral("BMP");
        QTest::newRow("PNG") << QStringLiteral("PNG");
    }

private slots:
    void init() { folder_ = std::make_unique<test::TempFolder>(); }
    void cleanup() { folder_.reset(); }

    void replacesAnOlderPicture_data() { AddFormatRows(); }
    void replacesAnOlderPicture() {
        QFETCH(QString, format);
        const QString path = QString::fromStdString(folder_->Write("pass.img", "older picture"));
        const QImage picture = NoisyPicture();
        const FileResult result = Save(format, picture, path);
        QVERIFY2(result.Ok(), result.Text().c_str());
        const QImage written(path, qPrintable(format));
        QCOMPARE(written.size(), picture.size());
        // Only the BMP is compared pixel by pixel, after converting it back to Format_RGB32; the
        // PNG is checked by its size alone.
        if (format == QStringLiteral("BMP")) QCOMPARE(written.convertToFormat(QImage::Format_RGB32), picture);
        QCOMPARE(FolderEntries(), QStringList{QStringLiteral("pass.img")});
    }

    void failedWriteKeepsTheOlderPictureAndLeavesNothing_data() { AddFormatRows(); }
    void failedWriteKeepsTheOlderPictureAndLeavesNothing() {
        QFETCH(QString, format);
        const QString path = QString::fromStdString(folder_->Write("pass.img", "older picture"));
        const QImage picture = NoisyPicture();
        FileResult result;
        {
            // 4096 bytes is far below the 120 × 90 noisy picture, which is 43200 bytes before
            // packing; the limit is lifted at the end of this block, before the checks read any
            // files.
            FileSizeLimit limit(4096);
            QVERIFY(limit.IsSet());
            result = Save(format, picture, path);
        }
        QCOMPARE(result.code, EFBIG);
        QCOMPARE(QString::fromStdString(result.path), path);
        QCOMPARE(test::ReadFileBytes(path.toStdString()), std::string("older picture"));
        QCOMPARE(FolderEntries(), QStringList{QStringLiteral("pass.img")});
    }

    void writeIntoAMissingFolderSaysWhy() {
        const QString path = FolderPath() + QStringLiteral("/none/pass.bmp");
        const FileResult result = ui::SaveBmp(NoisyPicture(), path);
        QCOMPARE(result.code, ENOENT);
        QCOMPARE(QString::fromStdString(result.path), path);
        QVERIFY(FolderEntries().isEmpty());
    }

    void nconvertGetsTheBmpAsAnAbsolutePath_data() {
        QTest::addColumn<QString>("bmp");
        QTest::addColumn<QString>("given");
        // A relative name is prefixed with the current folder, so "-out.bmp" becomes
        // "<current>/-out.bmp" and can no longer be read as an option; an absolute path is passed
        // unchanged.
        QTest::newRow("name like an option") << QStringLiteral("-out.bmp") << QDir::currentPath() + QStringLiteral("/-out.bmp");
        QTest::newRow("relative folder") << QStringLiteral("snaps/-D.bmp")
                                         << QDir::currentPath() + QStringLiteral("/snaps/-D.bmp");
        QTest::newRow("absolute") << QStringLiteral("/srv/snaps/pass.bmp") << QStringLiteral("/srv/snaps/pass.bmp");
    }
    void nconvertGetsTheBmpAsAnAbsolutePath() {
        QFETCH(QString, bmp);
        QFETCH(QString, given);
        const QStringList options{QStringLiteral("-out"),    QStringLiteral("png"), QStringLiteral("-transpcolor"),
                                  QStringLiteral("240"),     QStringLiteral("240"), QStringLiteral("240"),
                                  QStringLiteral("-colors"), QStringLiteral("256"), QStringLiteral("-quiet"),
                                  QStringLiteral("-D")};
        QCOMPARE(ui::NconvertArguments(bmp), options + QStringList{given});
    }
};

QTEST_MAIN(SnapshotWriterTest)
#include "SnapshotWriterTest.moc"
