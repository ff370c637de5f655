#pragma once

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
};

}  // namespace kolt
