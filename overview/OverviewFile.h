#pragma once

#include <functional>
#include <string>

namespace kolt {

class JournalOverview;

// An overview as a picture file, PNG or PDF, drawn without a window: where
// the program has no Qt application yet, one is made for the drawing (off
// screen where no display is named).
class OverviewFile {
public:
    enum class Format { Png, Pdf };
    // By the name's extension, in any case; false for another one.
    static bool FormatOf(const std::string& path, Format& format);
    // The file's bytes; false when nothing could be drawn.
    static bool Render(const JournalOverview& map, Format format, std::string& bytes);
    // A PDF at path of one page per map: page(i, map) gives the i-th of
    // count, each drawn and let go before the next is asked for, so that
    // memory holds one page's map whatever the count; false from it ends
    // the file unwritten. False when nothing could be drawn or written.
    using Page = std::function<bool(int i, JournalOverview& map)>;
    static bool WritePdf(int count, const Page& page, const std::string& path);
};

}  // namespace kolt
