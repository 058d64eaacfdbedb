// The flow's do-nothing ports.
#include "game/play/SongFlowPorts.h"

#include <string>

namespace {

// The interfaces have a default body for each operation, so plain instances serve as ports. They
// are shared by all games and live as long as the program.
ITQNotewayVisuals g_nullNoteway;
ITQCrowd g_nullCrowd;
ITQPhraseBanner g_nullBanner;
ITQLevelMarkerFactory g_nullMarkers;
ITQRenderFrame g_nullRenderFrame;
ITQPresentationWorld g_nullPresentation;
ITQCareer g_nullCareer;
ITQStatistics g_nullStatistics;
ITQUnlocks g_nullUnlocks;
ITQResultsMarkers g_nullResultsMarkers;
ITQResultsData g_nullResults;

template <typename Port>
Port* OrNull(Port* port, Port& fallback) {
    return port != nullptr ? port : &fallback;
}

}  // namespace

// Works on a copy and leaves the caller's set unchanged. Users dereference the entries without a
// test, so a port added to TQFlowPorts needs its line here too.
TQFlowPorts TQCompleteFlowPorts(const TQFlowPorts& ports) {
    TQFlowPorts complete;
    complete.noteway = OrNull(ports.noteway, g_nullNoteway);
    complete.crowd = OrNull(ports.crowd, g_nullCrowd);
    complete.banner = OrNull(ports.banner, g_nullBanner);
    complete.markers = OrNull(ports.markers, g_nullMarkers);
    complete.renderFrame = OrNull(ports.renderFrame, g_nullRenderFrame);
    complete.presentation = OrNull(ports.presentation, g_nullPresentation);
    complete.career = OrNull(ports.career, g_nullCareer);
    complete.statistics = OrNull(ports.statistics, g_nullStatistics);
    complete.unlocks = OrNull(ports.unlocks, g_nullUnlocks);
    complete.resultsMarkers = OrNull(ports.resultsMarkers, g_nullResultsMarkers);
    complete.results = OrNull(ports.results, g_nullResults);
    return complete;
}

tov::utf8string TQFormatThousands64(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three. For 1234567 that is at
        // i = 1 (6 left) and i = 4 (3 left), giving 1,234,567. The i > 0 test keeps 123456 from
        // starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return tov::utf8string(out.c_str());
}

tov::utf8string ITQResultsData::FormatThousands(uint64_t value) {
    return TQFormatThousands64(value);
}
