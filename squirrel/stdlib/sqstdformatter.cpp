/*
 * Expands printf-style format strings against FormatArguments into a std::string. format walks the
 * text, copying literal characters and `%%`. For each conversion it scans flags, at most two width
 * digits and at most two precision digits, then passes that spec, the letter and the next argument
 * index to convert. convert checks the argument kind against the letter and rebuilds a C format
 * string. Plain %d/%i and %f specs are written with std::to_chars and everything else with
 * snprintf.
 */
#include "sqstdformatter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Only a run of flags can exceed this, since width and precision each allow at most two digits.
// cspec reserves room for this length plus '%', the letter and the terminator.
constexpr std::size_t kMaxSpecLength = 20;
constexpr std::string_view kFlags = "-+ #0";

// printf into a std::string: one call for the usual short result, a second only for a long one.
template <typename T>
void appendPrintf(std::string &out, const char *spec, T value)
{
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, spec, value);
    // A negative result (an encoding error) or empty output appends nothing.
    if (n <= 0)
        return;
    std::size_t len = static_cast<std::size_t>(n);
    if (len < sizeof buf) {
        out.append(buf, len);
        return;
    }
    // Long output is written straight into out's tail. The extra byte holds snprintf's terminator
    // and is trimmed afterwards.
    std::size_t at = out.size();
    out.resize(at + len + 1);
    std::snprintf(out.data() + at, len + 1, spec, value);
    out.resize(at + len);
}

// Width and precision of a spec without flags (precision -1: none given). Such specs are written
// directly: the same text as printf (both round the exact value half to even), at a fraction of a
// printf call, which dominates scripts that format in loops.
struct PlainSpec {
    bool plain = false;
    int width = 0;
    int precision = -1;
};

// Only digits, optionally followed by '.' and more digits, are plain. "8.3" gives width 8 and
// precision 3, "." gives precision 0, and "-5" is not plain.
PlainSpec plainSpec(std::string_view spec)
{
    PlainSpec p;
    std::size_t i = 0;
    // A leading '0' is the zero-padding flag, not a width digit.
    if (!spec.empty() && kFlags.find(spec[0]) != std::string_view::npos)
        return p;
    for (; i < spec.size() && std::isdigit(static_cast<unsigned char>(spec[i])); ++i)
        p.width = p.width * 10 + (spec[i] - '0');
    if (i < spec.size() && spec[i] == '.') {
        p.precision = 0;
        for (++i; i < spec.size() && std::isdigit(static_cast<unsigned char>(spec[i])); ++i)
            p.precision = p.precision * 10 + (spec[i] - '0');
    }
    p.plain = i == spec.size();
    return p;
}

void appendRightAligned(std::string &out, const char *text, const char *end, int width)
{
    // Pads on the left with spaces up to width; longer text is appended whole, not cut.
    std::size_t len = static_cast<std::size_t>(end - text);
    if (len < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - len, ' ');
    out.append(text, len);
}

// %d and %i with at most a width.
bool appendPlainInteger(std::string &out, std::string_view spec, int value)
{
    PlainSpec p = plainSpec(spec);
    if (!p.plain || p.precision >= 0)
        return false;
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc())
        return false;
    appendRightAligned(out, buf, end, p.width);
    return true;
}

// %f of a finite value with at most a width and a precision.
bool appendPlainFixed(std::string &out, std::string_view spec, double value)
{
    PlainSpec p = plainSpec(spec);
    if (!p.plain || !std::isfinite(value))
        return false;
    // Up to 309 integer digits, a sign, a point and 99 decimals.
    char buf[512];
    // Precision defaults to 6, as in printf's %f. With spec "8.2", 3.14159 becomes "    3.14".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                   p.precision < 0 ? 6 : p.precision);
    if (ec != std::errc())
        return false;
    appendRightAligned(out, buf, end, p.width);
    return true;
}

} // namespace

bool SQFormatter::format(std::string_view fmt, const FormatArguments &args, std::string &out, const char *&error)
{
    int next = 0;
    std::size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // A '%' as the last character falls through to the checks below and ends in an error.
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // Arguments are counted before the spec is parsed, so "%d" with no argument left reports
        // missing parameters even if the spec is malformed.
        if (next >= args.count()) {
            error = "not enough paramters for the given format string";
            return false;
        }
        std::size_t start = ++i;
        while (i < fmt.size() && kFlags.find(fmt[i]) != std::string_view::npos)
            ++i;
        // A third width digit fails: "%99d" passes and "%100d" does not.
        for (int digits = 0; i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i])); ++i) {
            if (++digits > 2) {
                error = "width format too long";
                return false;
            }
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            for (int digits = 0; i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i])); ++i) {
                if (++digits > 2) {
                    error = "precision format too long";
                    return false;
                }
            }
        }
        if (i - start > kMaxSpecLength) {
            error = "format too long";
            return false;
        }
        // A spec with nothing after it, such as a trailing "%5", has no conversion letter.
        if (i >= fmt.size()) {
            error = "invalid format";
            return false;
        }
        if (!convert(fmt.substr(start, i - start), fmt[i], args, next, out, error))
            return false;
        ++next;
        ++i;
    }
    return true;
}

bool SQFormatter::convert(std::string_view spec, char letter, const FormatArguments &args, int index,
                          std::string &out, const char *&error)
{
    // Holds '%', the spec (length already bounded by format), the letter and the terminator.
    char cspec[kMaxSpecLength + 3] = "%";
    std::memcpy(cspec + 1, spec.data(), spec.size());
    cspec[spec.size() + 1] = letter;
    cspec[spec.size() + 2] = 0;
    FormatArguments::Kind kind = args.kind(index);
    bool numeric = kind == FormatArguments::Kind::Integer || kind == FormatArguments::Kind::Float;
    switch (letter) {
    case 'd': case 'i': case 'c': case 'o': case 'u': case 'x': case 'X':
        if (!numeric) {
            error = "integer expected for the specified format";
            return false;
        }
        if ((letter == 'd' || letter == 'i') && appendPlainInteger(out, spec, args.integerValue(index)))
            return true;
        // 'c', 'o', 'u', 'x', 'X' and non-plain %d/%i specs are formatted by snprintf.
        appendPrintf(out, cspec, args.integerValue(index));
        return true;
    case 'f': case 'g': case 'G': case 'e': case 'E':
        if (!numeric) {
            error = "float expected for the specified format";
            return false;
        }
        if (letter == 'f' && appendPlainFixed(out, spec, args.floatValue(index)))
            return true;
        appendPrintf(out, cspec, args.floatValue(index));
        return true;
    case 's': {
        if (kind != FormatArguments::Kind::String) {
            error = "string expected for the specified format";
            return false;
        }
        // Like C's %s, the text ends at an embedded zero.
        std::string_view text = args.stringValue(index);
        // find returns npos when there is no zero, and min then keeps the whole text.
        text = text.substr(0, std::min(text.size(), text.find('\0')));
        // An empty spec appends directly, skipping the std::string copy that snprintf needs for a
        // terminator.
        if (spec.empty())
            out.append(text);
        else
            appendPrintf(out, cspec, std::string(text).c_str());
        return true;
    }
    default:
        error = "invalid format";
        return false;
    }
}
