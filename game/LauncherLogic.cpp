/*
 * Holds the launcher's helpers: the table of offered resolutions with a lookup, the expansion of
 * configured paths, and the system-information text. expandLauncherPath removes the URL prefix,
 * replaces the placeholders and then collapses slashes, in that order, so slashes brought in by a
 * substituted folder are also normalized. collectSystemInfo calls the core's eight information
 * getters through member pointers in infoLine and rewords only the last two.
 */
#include "LauncherLogic.h"

#include "core/TextEncoding.h"

#include <kavro/ICore.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Orvane
{

const std::array<LauncherResolution, 6>& launcherResolutions()
{
    // A static local, built on the first call. The list's order is the index
    // findLauncherResolution returns.
    static const std::array<LauncherResolution, 6> table = {{{640, 480, "640x480"},
                                                             {800, 600, "800x600"},
                                                             {1024, 768, "1024x768"},
                                                             {1280, 960, "1280x960"},
                                                             {1600, 1200, "1600x1200"},
                                                             {1920, 1440, "1920x1440"}}};
    return table;
}

int findLauncherResolution(int width, int height)
{
    const auto& table = launcherResolutions();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].width == width && table[i].height == height) return static_cast<int>(i);
    return -1;
}

namespace
{

void replaceFirst(std::string& text, const std::string& pattern, const std::string& replacement)
{
    const size_t at = text.find(pattern);
    // Only the first occurrence is replaced, so a second "<TEMP>" stays in the text as it is.
    if (at != std::string::npos) text.replace(at, pattern.size(), replacement);
}

std::string temporaryFolder()
{
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    // If the temporary directory cannot be found, "/tmp" is used.
    return error ? std::string("/tmp") : folder.string();
}

std::string userDataFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return data;
    const char* home = std::getenv("HOME");
    // With HOME unset the result is "/.local/share" at the root.
    return std::string(home ? home : "") + "/.local/share";
}

std::string collapseSlashes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        if (c == '\\') c = '/';
        // Backslashes are turned into slashes first, so mixed runs also collapse: "a\\/b//c"
        // becomes "a/b/c".
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

// "...以上" (and above) in a requirement line becomes "... or better".
std::string rewordRequirement(const std::string& line)
{
    std::u16string wide;
    // A line that does not convert from Shift JIS comes back unchanged.
    if (toWide(CodePageShiftJis, line, wide) != 0) return line;
    const size_t at = wide.find(u"以上");
    if (at == std::u16string::npos) return line;
    // Everything from the marker on is dropped, not only the marker. A reworded line comes back as
    // UTF-8, while lines without the marker keep their original bytes.
    wide.resize(at);
    wide += u" or better";
    std::string out;
    utf16ToUtf8(wide, out);
    return out;
}

std::string infoLine(Kavro::ICore& core, int (Kavro::ICore::*get)(char*, int))
{
    std::vector<char> buffer(1024, '\0');
    // A failed getter gives an empty line. It is still joined with CR LF, so the count of lines
    // stays the same.
    if ((core.*get)(buffer.data(), static_cast<int>(buffer.size())) < 0) return {};
    // This forces a terminator even when the getter filled the whole buffer.
    buffer.back() = '\0';
    return buffer.data();
}

} // namespace

std::string expandLauncherPath(const std::string& path)
{
    std::string text = path;
    // The first "file:///" goes; on this system its third slash is the root of the path, so it stays.
    if (const size_t url = text.find("file:///"); url != std::string::npos) text.erase(url, 7);
    if (text.find("<TEMP>") != std::string::npos || text.find("<TMP>") != std::string::npos)
    {
        // The temporary folder is looked up only when one of its placeholders is present.
        const std::string temp = temporaryFolder();
        replaceFirst(text, "<TEMP>", temp);
        replaceFirst(text, "<TMP>", temp);
    }
    if (text.find("<APPDATA>") != std::string::npos) replaceFirst(text, "<APPDATA>", userDataFolder());
    return collapseSlashes(text);
}

std::string collectSystemInfo(Kavro::ICore& core)
{
    using Getter = int (Kavro::ICore::*)(char*, int);
    static const Getter plainLines[] = {&Kavro::ICore::getSystemInfo1, &Kavro::ICore::getSystemInfo2,
                                        &Kavro::ICore::getSystemInfo3, &Kavro::ICore::getSystemInfo4,
                                        &Kavro::ICore::getSystemInfo5, &Kavro::ICore::getSystemInfo6};
    std::string info;
    for (Getter get : plainLines) info += infoLine(core, get) + "\r\n";
    info += rewordRequirement(infoLine(core, &Kavro::ICore::getSystemInfo7)) + "\r\n";
    // The last line gets no CR LF.
    info += rewordRequirement(infoLine(core, &Kavro::ICore::getSystemInfo8));
    return info;
}

} // namespace Orvane
