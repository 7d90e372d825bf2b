#include "archive/IntegerSequence.h"

#include <array>
#include <bit>
#include <functional>

namespace pelorin {
namespace {

// The `size` first of the numbers offered in the order `before`, kept in
// that order: the few extremes that may be left out of a sequence's width.
template <typename Before>
class Extremes {
public:
    explicit Extremes(std::size_t size) : size_(std::min(size, kept_.size() - 1)) {}

    void Offer(std::int64_t number) {
        if (count_ == size_ && !Before{}(number, kept_[count_ - 1])) return;
        std::size_t place = count_;
        // Most numbers offered are not kept, so the few that are move up the
        // short list one step at a time.
        for (; place > 0 && Before{}(number, kept_[place - 1]); --place) kept_[place] = kept_[place - 1];
        kept_[place] = number;
        count_ = std::min(count_ + 1, size_);
    }
    std::int64_t operator[](std::size_t i) const { return kept_[i]; }

private:
    std::array<std::int64_t, IntegerSequence::kMaxExceptions + 2> kept_{};
    std::size_t size_;
    std::size_t count_ = 0;
};

unsigned WidthOf(std::int64_t lowest, std::int64_t highest) {
    return static_cast<unsigned>(std::bit_width(static_cast<std::uint64_t>(highest - lowest)));
}

// The numbers packed, as a base, a width and the places of those outside them.
struct Window {
    std::int64_t base = 0;
    unsigned width = 0;
    std::vector<std::size_t> exceptions;
    // The exceptions' count and the exceptions, and the packed numbers.
    std::size_t bytes = 0;
};

std::size_t PackedBytes(std::size_t count, unsigned width) { return (count * width + 7) / 8; }

// Leaves out the j lowest and k - j highest numbers (k up to
// kMaxExceptions) where the bits that saves pay for keeping them aside.
// Each kept aside is reckoned at its worst size here, then counted exactly.
Window ChooseWindow(std::span<const std::int64_t> numbers) {
    Window window;
    if (numbers.empty()) {
        window.bytes = VarintSize(0);
        return window;
    }
    const std::size_t kept = std::min(IntegerSequence::kMaxExceptions, numbers.size() - 1) + 1;
    Extremes<std::less<>> lows(kept);
    Extremes<std::greater<>> highs(kept);
    for (const std::int64_t number : numbers) {
        lows.Offer(number);
        highs.Offer(number);
    }
    const auto& low = lows;
    const auto& high = highs;
    const std::size_t exceptionBytes = VarintSize(numbers.size()) + VarintSize(ZigZag(high[0] - low[0]));
    std::size_t bestBytes = PackedBytes(numbers.size(), WidthOf(low[0], high[0]));
    window.base = low[0];
    window.width = WidthOf(low[0], high[0]);
    // Leaving more out costs more than the best so far saves from here on.
    for (std::size_t left = 1; left < kept && left * exceptionBytes < bestBytes; ++left) {
        for (std::size_t lowLeft = 0; lowLeft <= left; ++lowLeft) {
            const std::int64_t lowest = low[lowLeft];
            const std::int64_t highest = high[left - lowLeft];
            if (highest < lowest) continue;
            const unsigned width = WidthOf(lowest, highest);
            const std::size_t bytes = PackedBytes(numbers.size(), width) + left * exceptionBytes;
            if (bytes < bestBytes) {
                bestBytes = bytes;
                window.base = lowest;
                window.width = width;
            }
        }
    }

    const auto top = static_cast<std::uint64_t>(window.width == 0 ? 0 : (std::uint64_t{1} << window.width) - 1);
    std::size_t exceptionsBytes = 0;
    std::size_t previous = 0;
    for (std::size_t place = 0; place < numbers.size(); ++place) {
        const std::int64_t offset = numbers[place] - window.base;
        if (offset >= 0 && static_cast<std::uint64_t>(offset) <= top) continue;
        exceptionsBytes += VarintSize(place - previous) + VarintSize(ZigZag(offset));
        window.exceptions.push_back(place);
        previous = place + 1;
    }
    window.bytes = VarintSize(window.exceptions.size()) + exceptionsBytes + PackedBytes(numbers.size(), window.width);
    return window;
}

IntegerSequence::Plan PlanOf(IntegerSequence::Form form, std::int64_t first, Window window) {
    IntegerSequence::Plan plan{form, first, window.base, window.width, std::move(window.exceptions), 0};
    const std::size_t firstBytes = form == IntegerSequence::Form::Differences ? VarintSize(ZigZag(first)) : 0;
    plan.bytes = 1 + firstBytes + VarintSize(ZigZag(window.base)) + 1 + window.bytes;
    return plan;
}

std::vector<std::int64_t> Steps(std::span<const std::int64_t> numbers) {
    std::vector<std::int64_t> steps;
    steps.reserve(numbers.size());
    for (std::size_t i = 1; i < numbers.size(); ++i) steps.push_back(numbers[i] - numbers[i - 1]);
    return steps;
}

// Packs numbers of `width` bits from the lowest bit of each byte on.
class BitPacker {
public:
    BitPacker(std::vector<std::uint8_t>& blob, unsigned width) : blob_(blob), width_(width) {}
    ~BitPacker() {
        if (filled_ > 0) blob_.push_back(static_cast<std::uint8_t>(pending_));
    }
    BitPacker(const BitPacker&) = delete;
    BitPacker& operator=(const BitPacker&) = delete;

    void Put(std::uint64_t number) {
        if (width_ == 0) return;
        // Up to 7 bits wait, so a number of up to 56 bits still fits beside them.
        pending_ |= number << filled_;
        filled_ += width_;
        for (; filled_ >= 8; filled_ -= 8) {
            blob_.push_back(static_cast<std::uint8_t>(pending_));
            pending_ >>= 8;
        }
    }

private:
    std::vector<std::uint8_t>& blob_;
    unsigned width_;
    std::uint64_t pending_ = 0;
    unsigned filled_ = 0;
};

}  // namespace

IntegerSequence::Plan IntegerSequence::Choose(std::span<const std::int64_t> numbers) {
    Plan offsets = PlanOf(Form::Offsets, 0, ChooseWindow(numbers));
    if (numbers.size() < 2 || (offsets.width == 0 && offsets.exceptions.empty())) return offsets;
    Plan differences = PlanOf(Form::Differences, numbers[0], ChooseWindow(Steps(numbers)));
    return differences.bytes < offsets.bytes ? differences : offsets;
}

void IntegerSequence::Append(std::vector<std::uint8_t>& blob, std::span<const std::int64_t> numbers, const Plan& plan) {
    const bool differences = plan.form == Form::Differences;
    blob.push_back(static_cast<std::uint8_t>(plan.form));
    if (differences) AppendVarint(blob, ZigZag(plan.first));
    AppendVarint(blob, ZigZag(plan.base));
    blob.push_back(static_cast<std::uint8_t>(plan.width));
    AppendVarint(blob, plan.exceptions.size());

    const auto packedAt = [&](std::size_t place) {
        return differences ? numbers[place + 1] - numbers[place] : numbers[place];
    };
    std::size_t from = 0;
    for (const std::size_t place : plan.exceptions) {
        AppendVarint(blob, place - from);
        AppendVarint(blob, ZigZag(packedAt(place) - plan.base));
        from = place + 1;
    }
    BitPacker packer(blob, plan.width);
    const std::size_t packedCount = differences ? numbers.size() - 1 : numbers.size();
    auto exception = plan.exceptions.begin();
    for (std::size_t place = 0; place < packedCount; ++place) {
        if (exception != plan.exceptions.end() && *exception == place) {
            packer.Put(0);
            ++exception;
        } else {
            packer.Put(static_cast<std::uint64_t>(packedAt(place) - plan.base));
        }
    }
}

}  // namespace pelorin
