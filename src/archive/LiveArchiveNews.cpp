/*
 * Builds the one-line texts for live archiving's news and for the frames a pass left unarchived,
 * so that every place that shows them words them alike.
 */
#include "archive/LiveArchiveNews.h"

namespace pelorin {

std::string LiveArchiveNewsText(const LiveArchiveNews& news) {
    switch (news.kind) {
        case LiveArchiveNews::Kind::AddFailed:
            return news.failure + "; keeping up to " + std::to_string(news.frames) +
                   " frames in memory to retry";
        case LiveArchiveNews::Kind::FramesDropped:
            return std::to_string(news.frames) +
                   " frames dropped from the archive: more came than can be held until it takes them";
        case LiveArchiveNews::Kind::AddsAgain:
            return "the archive takes frames again: " + std::to_string(news.frames) + " held frames archived";
    }
    return {};
}

std::string NotArchivedText(const LiveArchiveOutcome& outcome) {
    if (outcome.NotArchived() == 0) return {};
    std::string text = std::to_string(outcome.NotArchived()) + " frames of the pass were not archived";
    // The split into dropped and held is given only when both kinds occurred; with one kind, the
    // total already says it.
    if (outcome.dropped > 0 && outcome.heldAtEnd > 0) {
        text += " (" + std::to_string(outcome.dropped) + " dropped, " + std::to_string(outcome.heldAtEnd) +
                " held at the end)";
    }
    // The last failure's words follow after a colon, when there is one.
    if (!outcome.failure.empty()) text += ": " + outcome.failure;
    return text;
}

}  // namespace pelorin
