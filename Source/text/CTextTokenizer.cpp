/*
 * Splits marked-up text into lines of tokens, each a run of text or a tag with a name and quoted
 * attributes. tokenize first rewrites the #{ruby}base# shorthand into RUBY tags. run then passes
 * the text to step one byte or one UTF-8 sequence at a time, driving a stack of states from Text
 * through TagName, TagBody, AttrKey, AttrValueStart and AttrValue, or into Comment. Characters
 * gather in pending_ until a tag edge, a separator or a line end turns them into token_, which
 * emitToken adds to line_, and endLine and finish move line_ into lines. While a problems list is
 * given, note records markup errors into it.
 */
#include "text/CTextTokenizer.h"

#include "core/TextEncoding.h"

#include <algorithm>

namespace Orvane
{

namespace
{

// The first byte of a multi-byte UTF-8 sequence.
bool isLead(uint8_t c)
{
    // Used so that the bytes of a multi-byte character are never taken for ASCII markup and never
    // case-changed.
    return utf8SequenceLength(c) > 1;
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isEmpty(const CTextTokenizer::CToken& token)
{
    return token.name.empty() && token.attributes.empty() && token.text.empty();
}

} // namespace

// Uppercases only ASCII letters and steps over each multi-byte sequence whole, so "rüby" becomes
// "RüBY".
void toUpperAscii(std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const uint8_t c = uint8_t(text[i]);
        if (isLead(c))
        {
            i += size_t(utf8SequenceLength(c));
            continue;
        }
        if (c >= 'a' && c <= 'z')
            text[i] = char(c - 'a' + 'A');
        ++i;
    }
}

// Expects a name that is already uppercased, as emitToken and finish pass it after toUpperAscii.
bool isLayoutTag(const std::string& name)
{
    for (const char* known : {"RUBY", "/RUBY", "CENTER", "/CENTER", "I", "/I"})
        if (name == known)
            return true;
    return false;
}

namespace
{

// Characters (not bytes) before offset in its line, and the line, both from 1.
MarkupProblem placeOf(const std::string& text, size_t offset)
{
    MarkupProblem place;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n')
        {
            ++place.line;
            lineStart = i + 1;
        }
    // Example: in "ab\ncd" offset 4 is 'd'; the one newline moves lineStart to 3, one character
    // lies before the offset, so character is 2.
    place.character = 1;
    for (size_t i = lineStart; i < offset && i < text.size();)
    {
        // A length below 1 still advances one byte, so the loop always ends.
        i += std::max(size_t(utf8SequenceLength(uint8_t(text[i]))), size_t(1));
        ++place.character;
    }
    return place;
}

// The first characters of text from offset, for a message.
std::string excerpt(const std::string& text, size_t offset)
{
    size_t end = offset;
    // Takes at most 12 characters and stops at a line end; "..." is added only when the same line
    // goes on.
    for (int characters = 0; end < text.size() && characters < 12 && text[end] != '\n'; ++characters)
        end += std::max(size_t(utf8SequenceLength(uint8_t(text[end]))), size_t(1));
    end = std::min(end, text.size());
    return text.substr(offset, end - offset) + (end < text.size() && text[end] != '\n' ? "..." : "");
}

} // namespace

CTextTokenizer::~CTextTokenizer()
{
    clearLines();
}

void CTextTokenizer::clearLines()
{
    lines.clear();
}

void CTextTokenizer::clearToken(CToken& token)
{
    token.name.clear();
    token.attributes.clear();
    token.text.clear();
}

// Example: "a#{x}y#b" becomes "a<RUBY text='x'>y</RUBY>b". openAt is left at the last "#{" found,
// which on failure is the unclosed one, and everything from there on is copied unchanged before
// false is returned.
bool CTextTokenizer::expandRubyShorthand(std::string& text, size_t& openAt)
{
    // Each rewrite goes on after what it inserted, so the parts copied and the tags written are never read
    // again: the text is built once, front to back, and no rewrite moves the rest of the text.
    std::string expanded;
    size_t p = 0;
    bool closed = true;
    while (p < text.size())
    {
        const size_t open = text.find("#{", p);
        if (open == std::string::npos)
            break;
        openAt = open;
        const size_t close = text.find('}', open + 2);
        const size_t end = close == std::string::npos ? close : text.find('#', close + 1);
        if (end == std::string::npos)
        {
            closed = false;
            break;
        }
        expanded.append(text, p, open - p);
        expanded += "<RUBY text='";
        expanded.append(text, open + 2, close - open - 2);
        expanded += "'>";
        expanded.append(text, close + 1, end - close - 1);
        expanded += "</RUBY>";
        p = end + 1;
    }
    // p stays 0 only when nothing was rewritten, and then text is kept as it is.
    if (p > 0)
    {
        expanded.append(text, p, std::string::npos);
        text = std::move(expanded);
    }
    return closed;
}

// Without a problems list, an unclosed shorthand fails the whole call and nothing is tokenized.
int CTextTokenizer::tokenize(const std::string& source)
{
    std::string text = source;
    size_t openAt = 0;
    if (!expandRubyShorthand(text, openAt))
        return 0;
    run(text);
    return 1;
}

int CTextTokenizer::tokenize(const std::string& source, std::vector<MarkupProblem>& problems)
{
    std::string text = source;
    size_t openAt = 0;
    if (!expandRubyShorthand(text, openAt))
    {
        // The rewrite stopped at the open shorthand: it and what follows stay as written.
        MarkupProblem problem = placeOf(source, openAt);
        problem.what = "the ruby \"" + excerpt(source, openAt) + "\" is not closed (ruby is written #{ruby}base#); "
                       "it is shown as written";
        problems.push_back(problem);
    }
    // problems_ points at the caller's list only for this run, so later calls to note record
    // nothing.
    problems_ = &problems;
    run(text);
    problems_ = nullptr;
    return 1;
}

void CTextTokenizer::run(const std::string& text)
{
    // reset leaves lines alone, so each call adds to the lines already held until clearLines
    // empties them.
    reset();
    size_t i = 0;
    while (i < text.size())
        i = step(text, i);
    // A comment may run to the end of the text; any other open state means an unfinished tag or
    // quoted value.
    if (top() != State::Text && top() != State::Comment)
        note("the text ends inside a tag: a \"<\" without its \">\", or a quote without its pair");
    finish();
}

void CTextTokenizer::note(const std::string& what)
{
    if (problems_)
        problems_->push_back({lineNumber_, 0, what});
}

void CTextTokenizer::noteUnknownTag()
{
    // Names arrive uppercased and without their slash, so <foo> and </FOO> are reported once,
    // together.
    if (token_.name.empty() || isLayoutTag(token_.name))
        return;
    // Once per name: its closing tag and its other uses say nothing new.
    const std::string name = token_.name[0] == '/' ? token_.name.substr(1) : token_.name;
    if (!unknownTags_.insert(name).second)
        return;
    note("the tag <" + token_.name + "> is not one the text knows (RUBY, CENTER, I and their closing tags); it "
         "shows nothing");
}

void CTextTokenizer::reset()
{
    // The bottom Text state is never popped, so top() always has a state to read.
    states_.assign(1, State::Text);
    pending_.clear();
    clearToken(token_);
    attribute_ = {};
    line_.clear();
    dropLine_ = false;
    // Starting as if after an empty line keeps empty lines at the very start out of lines.
    previousLineEmpty_ = true;
    lineNumber_ = 1;
    unknownTags_.clear();
}

void CTextTokenizer::pop()
{
    if (states_.size() > 1)
        states_.pop_back();
}

void CTextTokenizer::emitToken(State state)
{
    // Pending characters become text only in the Text state; inside a tag they are dropped here.
    if (!pending_.empty() && state == State::Text)
        token_.text = std::move(pending_);
    toUpperAscii(token_.name);
    noteUnknownTag();
    if (!isEmpty(token_))
        line_.push_back(std::move(token_));
    clearToken(token_);
    pending_.clear();
}

size_t CTextTokenizer::step(const std::string& text, size_t i)
{
    const char c = text[i];
    const bool last = i + 1 == text.size();
    // In a comment or a dropped line every byte except the newline is skipped, so endLine still
    // sees the line end.
    if ((dropLine_ || top() == State::Comment) && c != '\n')
        return i + 1;
    if (isLead(uint8_t(c)))
    {
        // A sequence cut short by the end of the text takes only the bytes that remain.
        const size_t length = std::min(size_t(utf8SequenceLength(uint8_t(c))), text.size() - i);
        // The whole sequence joins pending_ in any state, so it can never end a tag or a value.
        pending_.append(text, i, length);
        return i + length;
    }
    // The first slash is already pending, so it is removed and what came before is emitted as its
    // own token.
    if (c == '/' && !pending_.empty() && pending_.back() == '/')
    {
        pending_.pop_back();
        emitToken(top());
        states_.push_back(State::Comment);
        return i + 1;
    }
    if (top() == State::AttrValue)
    {
        if (c == '\'')
        {
            closeValue(text, i);
            return i + 1;
        }
        // A newline, NUL or the text's last character ends a quoted value unfinished: the state
        // falls back to AttrValueStart and the character is handled below.
        if (c != '\0' && c != '\n' && !last)
        {
            pending_ += c;
            return i + 1;
        }
        pop();
    }
    // "&<" writes a literal "<" into text and consumes both bytes.
    if (c == '&' && top() == State::Text && !last && text[i + 1] == '<')
    {
        pending_ += '<';
        return i + 2;
    }
    switch (c)
    {
    case '<':
        // dropLine_ stays set until endLine, so this is noted once per line however many "<"
        // follow.
        if (top() != State::Text && !dropLine_)
        {
            dropLine_ = true;
            note("a \"<\" inside a tag (write &< for a \"<\" in the text); the whole line is left out");
        }
        emitToken(top());
        states_.push_back(State::TagName);
        return i + 1;
    case '>':
        // A ">" straight after the name makes the pending characters the name; from TagBody the
        // name was already set in separate.
        if (top() == State::TagName)
            token_.name = pending_;
        if (top() == State::TagName || top() == State::TagBody)
        {
            pop();
            // Emitting as TagName keeps the pending characters out of the token's text.
            emitToken(State::TagName);
        }
        else
            pending_ += c;
        return i + 1;
    // '\r' is dropped so that CRLF line ends act like "\n".
    case '\r':
        return i + 1;
    default:
        break;
    }
    // The text's last character also ends the line and reaches endLine as c.
    if (c == '\n' || c == '\0' || last)
    {
        endLine(c);
        return i + 1;
    }
    switch (c)
    {
    case '\t':
        separate();
        break;
    case ' ':
        if (top() == State::Text)
            pending_ += c;
        else
            separate();
        break;
    case '\'':
        // A quote opens a value only right after "="; anywhere else it is kept as a character.
        if (top() == State::AttrValueStart)
            states_.push_back(State::AttrValue);
        else
            pending_ += c;
        break;
    case '=':
        // After "key=" the spaces before the quote do nothing, because separate ignores
        // AttrValueStart.
        if (top() == State::AttrKey)
        {
            attribute_.key = pending_;
            setTop(State::AttrValueStart);
            pending_.clear();
        }
        else
            pending_ += c;
        break;
    default:
        pending_ += c;
        break;
    }
    return i + 1;
}

// Pops AttrValue, then AttrValueStart, back to TagBody; a letter right after the quote opens the
// next key, so "a='1'b='2'" gives two attributes.
void CTextTokenizer::closeValue(const std::string& text, size_t i)
{
    pop();
    toUpperAscii(attribute_.key);
    attribute_.value = pending_;
    token_.attributes.push_back(std::move(attribute_));
    attribute_ = {};
    pop();
    if (i + 1 < text.size() && isLetter(text[i + 1]))
        states_.push_back(State::AttrKey);
    pending_.clear();
}

// In Text and AttrKey a separator does nothing, so a tab in text is dropped.
void CTextTokenizer::separate()
{
    if (top() == State::TagName)
    {
        token_.name = pending_;
        pending_.clear();
        setTop(State::TagBody);
        states_.push_back(State::AttrKey);
    }
    else if (top() == State::TagBody)
        states_.push_back(State::AttrKey);
}

void CTextTokenizer::endLine(char c)
{
    // The text's last character ends a line without counting a new one.
    if (c == '\n' || c == '\0')
        ++lineNumber_;
    const bool inComment = top() == State::Comment;
    if (inComment)
        pop();
    // A dropped line loses all its tokens and any open tag, since the stack returns to Text alone.
    if (dropLine_)
    {
        states_.assign(1, State::Text);
        dropLine_ = false;
    }
    else if (inComment)
    {
        // A line that ends in a comment is kept only if tokens came before "//".
        if (!line_.empty())
        {
            lines.push_back(std::move(line_));
            previousLineEmpty_ = false;
        }
    }
    else
    {
        // The ending character joins the pending text, so in Text the line's last token ends with
        // the newline, NUL or final character.
        pending_ += c;
        emitToken(top());
        if (!line_.empty())
        {
            lines.push_back(std::move(line_));
            previousLineEmpty_ = false;
        }
        else
        {
            // A line with no tokens is stored only after a non-empty one, so a run of them gives
            // one empty line.
            if (!previousLineEmpty_)
                lines.push_back(std::move(line_));
            previousLineEmpty_ = true;
        }
    }
    line_.clear();
    clearToken(token_);
    pending_.clear();
}

void CTextTokenizer::finish()
{
    // Flushes what remains at the end of the text by the same rules as emitToken and endLine.
    if (pending_.empty() && line_.empty())
        return;
    if (!pending_.empty() && top() == State::Text)
        token_.text = std::move(pending_);
    toUpperAscii(token_.name);
    noteUnknownTag();
    if (!isEmpty(token_))
        line_.push_back(std::move(token_));
    clearToken(token_);
    pending_.clear();
    if (!line_.empty() || !previousLineEmpty_)
        lines.push_back(std::move(line_));
    line_.clear();
}

} // namespace Orvane
