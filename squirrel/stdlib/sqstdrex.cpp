/*
 * Compiles a pattern into a flat vector of nodes linked by index, then matches text by walking
 * those nodes recursively. compile drives a recursive-descent parser over the pat_ cursor. Each
 * parse step appends nodes and links items into chains through next, alternatives through Alt
 * nodes, and quantified items under Repeat nodes. match and searchRange first call startMatch to
 * set text_, eol_ and the counters, then call matchNode on the root group. matchNode counts steps
 * and depth around matchHere, which dispatches on the node kind; captures_ is filled during the
 * walk and read afterwards through subExp.
 */
#include "sqstdrex.h"

#include <cctype>

namespace {

// Casts to unsigned char first because std::isspace is undefined for negative values other than
// EOF.
bool isSpaceByte(int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

} // namespace

// Nodes are referred to by index, not by pointer, because a later push_back may reallocate nodes_;
// callers index nodes_ again after every newNode call.
int SQRex::newNode(Kind kind)
{
    Node n;
    n.kind = kind;
    nodes_.push_back(n);
    return static_cast<int>(nodes_.size()) - 1;
}

// Lists the letters accepted after a backslash as a character class, both alone (\d) and inside
// brackets; 'l' and 'u' have no upper-case complement.
bool SQRex::isClassLetter(char c)
{
    switch (c) {
    case 'a': case 'A': case 'w': case 'W': case 's': case 'S': case 'd': case 'D':
    case 'x': case 'X': case 'c': case 'C': case 'p': case 'P': case 'l': case 'u':
        return true;
    default:
        return false;
    }
}

// Each upper-case letter is the complement of its lower-case form; an unknown letter matches
// nothing.
bool SQRex::classLetterMatches(char letter, unsigned char c)
{
    switch (letter) {
    case 'a': return std::isalpha(c);
    case 'A': return !std::isalpha(c);
    case 'w': return std::isalnum(c) || c == '_';
    case 'W': return !std::isalnum(c) && c != '_';
    case 's': return std::isspace(c);
    case 'S': return !std::isspace(c);
    case 'd': return std::isdigit(c);
    case 'D': return !std::isdigit(c);
    case 'x': return std::isxdigit(c);
    case 'X': return !std::isxdigit(c);
    case 'c': return std::iscntrl(c);
    case 'C': return !std::iscntrl(c);
    case 'p': return std::ispunct(c);
    case 'P': return !std::ispunct(c);
    case 'l': return std::islower(c);
    case 'u': return std::isupper(c);
    default: return false;
    }
}

namespace {

// Escapes that stand for a single control character.
bool controlEscape(char c, unsigned char &out)
{
    switch (c) {
    case 'n': out = '\n'; return true;
    case 't': out = '\t'; return true;
    case 'r': out = '\r'; return true;
    case 'f': out = '\f'; return true;
    case 'v': out = '\v'; return true;
    default: return false;
    }
}

} // namespace

bool SQRex::compile(const char *pattern, const char *&error)
{
    // Clearing first lets one SQRex be compiled again; on failure the catch leaves it with no
    // root, so match and searchRange answer false.
    nodes_.clear();
    captures_.clear();
    pat_ = pattern;
    groupDepth_ = 0;
    try {
        // An empty pattern is rejected with the same message as a stray character.
        if (*pat_ == '\0')
            throw CompileError{"unexpected character"};
        // The whole pattern sits in an implicit group with capture 0, so subExp(0) spans the whole
        // match.
        root_ = newNode(Kind::Group);
        nodes_[static_cast<std::size_t>(root_)].capture = 0;
        captures_.emplace_back();
        int inner = parseList();
        nodes_[static_cast<std::size_t>(root_)].left = inner;
        // Anything left after the top-level list was consumed by no rule, such as the ')' in "a)".
        if (*pat_ != '\0')
            throw CompileError{"unexpected character"};
    } catch (const CompileError &e) {
        error = e.message;
        nodes_.clear();
        captures_.clear();
        root_ = -1;
        return false;
    }
    return true;
}

// Alternatives are gathered in a loop (a pattern may list thousands) and joined into a chain of Alt
// nodes through `right`, which matching walks in a loop too.
int SQRex::parseList()
{
    std::vector<int> branches{parseBranch()};
    while (*pat_ == '|') {
        ++pat_;
        branches.push_back(parseBranch());
    }
    int list = branches.back();
    // Builds from the back: for a|b|c the chain is Alt(a, Alt(b, c)), and the last branch stands
    // without an Alt of its own. A single branch creates no Alt at all.
    for (std::size_t i = branches.size() - 1; i-- > 0;) {
        int alt = newNode(Kind::Alt);
        nodes_[static_cast<std::size_t>(alt)].left = branches[i];
        nodes_[static_cast<std::size_t>(alt)].right = list;
        list = alt;
    }
    return list;
}

int SQRex::parseBranch()
{
    if (*pat_ != '^')
        return parseElement();
    // '^' becomes a Begin node; if nothing follows in this branch, as in "^|x", the Begin stands
    // alone.
    ++pat_;
    int first = newNode(Kind::Begin);
    if (*pat_ != '\0' && *pat_ != '|' && *pat_ != ')') {
        int rest = parseElement();
        nodes_[static_cast<std::size_t>(first)].next = rest;
    }
    return first;
}

// A chain of items up to '|', ')' or the end. The first item of a branch is always an atom, so
// '*', '+', '?' and ')' standing there are literals.
int SQRex::parseElement()
{
    int first = -1, last = -1;
    for (;;) {
        int atom = parseAtom();
        // parseRepeat may replace atom with a Repeat node wrapping it, so the chain links the
        // wrapper.
        parseRepeat(atom);
        if (last < 0)
            first = atom;
        else
            nodes_[static_cast<std::size_t>(last)].next = atom;
        last = atom;
        char c = *pat_;
        // A '*' or '+' right after a quantified item, as in "a**", ends the element and leaves
        // that byte for the caller to reject.
        if (c == '\0' || c == '|' || c == ')' || c == '*' || c == '+')
            return first;
    }
}

int SQRex::parseAtom()
{
    char c = *pat_;
    switch (c) {
    case '(':
        ++pat_;
        return parseGroup();
    case '[':
        ++pat_;
        return parseClass();
    case '$':
        ++pat_;
        return newNode(Kind::End);
    case '.':
        ++pat_;
        return newNode(Kind::Any);
    case '\\':
        ++pat_;
        return parseEscapeAtom();
    default: {
        // An empty branch, as in "a|", arrives here with the terminating zero and fails with
        // "letter expected". A raw non-printable byte such as a tab is rejected too and must be
        // written as an escape.
        if (!std::isprint(static_cast<unsigned char>(c)))
            throw CompileError{"letter expected"};
        ++pat_;
        int n = newNode(Kind::Char);
        nodes_[static_cast<std::size_t>(n)].ch = static_cast<unsigned char>(c);
        return n;
    }
    }
}

// Called after the backslash. \n \t \r \f \v become control bytes, \b and \B become word
// boundaries, and class letters become ClassLetter nodes. Any other byte, such as \. or \(, stands
// for itself.
int SQRex::parseEscapeAtom()
{
    char c = *pat_;
    if (c == '\0')
        throw CompileError{"letter expected"};
    ++pat_;
    unsigned char ctl = 0;
    if (controlEscape(c, ctl)) {
        int n = newNode(Kind::Char);
        nodes_[static_cast<std::size_t>(n)].ch = ctl;
        return n;
    }
    if (c == 'b' || c == 'B') {
        int n = newNode(Kind::WordBoundary);
        nodes_[static_cast<std::size_t>(n)].ch = static_cast<unsigned char>(c);
        return n;
    }
    int n = newNode(isClassLetter(c) ? Kind::ClassLetter : Kind::Char);
    nodes_[static_cast<std::size_t>(n)].ch = static_cast<unsigned char>(c);
    return n;
}

int SQRex::parseGroup()
{
    constexpr int kMaxGroupDepth = 200;
    // The cap bounds both this recursion and the later match recursion. On error groupDepth_ is
    // left as is, and the next compile resets it.
    if (++groupDepth_ > kMaxGroupDepth)
        throw CompileError{"groups nested too deep"};
    int capture = -1;
    if (*pat_ == '?') {
        ++pat_;
        if (*pat_ != ':')
            throw CompileError{"expected paren"};
        ++pat_;
    } else {
        // Capture numbers follow the order of opening parentheses and are taken before the inner
        // list is parsed: in "(a(b))" the outer group is 1 and the inner group is 2.
        capture = static_cast<int>(captures_.size());
        captures_.emplace_back();
    }
    int group = newNode(Kind::Group);
    nodes_[static_cast<std::size_t>(group)].capture = capture;
    int inner = parseList();
    nodes_[static_cast<std::size_t>(group)].left = inner;
    // Reaching the end of the pattern inside a group, as in "(ab", fails here.
    if (*pat_ != ')')
        throw CompileError{"expected paren"};
    ++pat_;
    --groupDepth_;
    return group;
}

// Reads one class member byte. An escape gives a control byte or the escaped byte itself, so "\]"
// and "\-" can be members.
unsigned char SQRex::parseSingleChar()
{
    char c = *pat_;
    if (c == '\\') {
        ++pat_;
        c = *pat_;
        if (c == '\0')
            throw CompileError{"letter expected"};
        ++pat_;
        unsigned char ctl = 0;
        if (controlEscape(c, ctl))
            return ctl;
        return static_cast<unsigned char>(c);
    }
    if (!std::isprint(static_cast<unsigned char>(c)))
        throw CompileError{"letter expected"};
    ++pat_;
    return static_cast<unsigned char>(c);
}

int SQRex::parseClass()
{
    Kind kind = Kind::Class;
    if (*pat_ == '^') {
        kind = Kind::NegClass;
        ++pat_;
    }
    // "[]" and "[^]" are rejected rather than read as holding a ']' member.
    if (*pat_ == ']')
        throw CompileError{"empty class"};
    std::vector<Range> ranges;
    while (*pat_ != ']') {
        if (*pat_ == '\0')
            throw CompileError{"letter expected"};
        // \d and the other class letters become whole-class entries; they cannot be range ends, so
        // "[\d-z]" fails.
        if (pat_[0] == '\\' && isClassLetter(pat_[1])) {
            Range r;
            r.classLetter = pat_[1];
            pat_ += 2;
            if (*pat_ == '-')
                throw CompileError{"cannot use character classes in ranges"};
            ranges.push_back(r);
            continue;
        }
        Range r;
        r.lo = r.hi = parseSingleChar();
        // A '-' always starts a range and takes the next byte as its end, even ']'. So "[a-]"
        // reads ']' as the upper end and still needs a closing ']'.
        if (*pat_ == '-') {
            ++pat_;
            // A reversed range is accepted and matches nothing.
            r.hi = parseSingleChar();
        }
        ranges.push_back(r);
    }
    ++pat_;
    int n = newNode(kind);
    nodes_[static_cast<std::size_t>(n)].ranges = std::move(ranges);
    return n;
}

unsigned SQRex::parseNumber()
{
    unsigned value = 0;
    int digits = 0;
    // Nine digits (at most 999999999) fit an unsigned without wrapping; a tenth digit is an error.
    while (std::isdigit(static_cast<unsigned char>(*pat_))) {
        if (++digits > 9)
            throw CompileError{"overflow in numeric constant"};
        value = value * 10 + static_cast<unsigned>(*pat_ - '0');
        ++pat_;
    }
    // Only the low 16 bits are kept, so {70000} becomes {4464}, and a maximum of 65535 equals
    // kUnbounded.
    return value & 0xFFFF;
}

void SQRex::parseRepeat(int &atom)
{
    unsigned mn = 0, mx = 0;
    switch (*pat_) {
    case '*': mn = 0; mx = kUnbounded; ++pat_; break;
    case '+': mn = 1; mx = kUnbounded; ++pat_; break;
    case '?': mn = 0; mx = 1; ++pat_; break;
    // {n} sets min and max to n, {n,} leaves max unbounded and {n,m} sets both; "{,m}" fails with
    // "number expected".
    case '{':
        ++pat_;
        if (!std::isdigit(static_cast<unsigned char>(*pat_)))
            throw CompileError{"number expected"};
        mn = parseNumber();
        if (*pat_ == '}') {
            mx = mn;
        } else if (*pat_ == ',') {
            ++pat_;
            mx = kUnbounded;
            if (std::isdigit(static_cast<unsigned char>(*pat_)))
                mx = parseNumber();
            if (*pat_ != '}')
                throw CompileError{"expected paren"};
        } else {
            throw CompileError{", or } expected"};
        }
        ++pat_;
        break;
    default:
        return;
    }
    // The Repeat node takes the atom's place: the caller links the Repeat into the chain, and the
    // wrapped atom keeps next = -1.
    int rep = newNode(Kind::Repeat);
    Node &r = nodes_[static_cast<std::size_t>(rep)];
    r.left = atom;
    r.min = mn;
    r.max = mx;
    atom = rep;
}

int SQRex::byteAt(int pos) const
{
    // Positions at or past eol_ read as 0, the byte a C string ends with.
    return pos < eol_ ? static_cast<unsigned char>(text_[pos]) : 0;
}

bool SQRex::matchByte(const Node &n, int pos) const
{
    // The terminating zero at eol_ is a byte too ('.' and negated classes step over it);
    // nothing exists beyond it.
    if (pos > eol_)
        return false;
    auto c = static_cast<unsigned char>(byteAt(pos));
    switch (n.kind) {
    case Kind::Char: return c == n.ch;
    case Kind::Any: return true;
    case Kind::ClassLetter: return classLetterMatches(static_cast<char>(n.ch), c);
    case Kind::Class:
    case Kind::NegClass: {
        bool in = false;
        // Class entries are tried in order until one fits, and NegClass inverts the result.
        for (const Range &r : n.ranges) {
            if (r.classLetter ? classLetterMatches(r.classLetter, c) : (c >= r.lo && c <= r.hi)) {
                in = true;
                break;
            }
        }
        return n.kind == Kind::Class ? in : !in;
    }
    default: return false;
    }
}

// Judged by white space only, looking at the byte at `pos` and the one after it.
bool SQRex::isWordBoundary(int pos) const
{
    // In "ab cd", pos 1 has c = 'b' and next = ' ', so it is a boundary; pos 2 has c = ' ' and
    // next = 'c', also a boundary. A next past the last byte reads 0, which is not space.
    int c = pos <= eol_ ? byteAt(pos) : 0;
    int next = pos + 1 < eol_ ? byteAt(pos + 1) : 0;
    if (pos == bol_ && !isSpaceByte(c))
        return true;
    if (pos == eol_ && pos > bol_ && !isSpaceByte(byteAt(pos - 1)))
        return true;
    if (!isSpaceByte(c) && isSpaceByte(next))
        return true;
    return isSpaceByte(c) && !isSpaceByte(next);
}

int SQRex::matchNode(int node, int pos, int follow)
{
    // Steps are counted across a whole match or search and reset only by startMatch. Depth is not
    // restored when MatchError unwinds, which is why startMatch sets it back to 0.
    if (++matchSteps_ > kMaxMatchSteps)
        throw MatchError{"the match takes too many steps"};
    if (++matchDepth_ > kMaxMatchDepth)
        throw MatchError{"the match nests too deep"};
    int end = matchHere(nodes_[static_cast<std::size_t>(node)], pos, follow);
    --matchDepth_;
    return end;
}

int SQRex::matchChain(int first, int pos)
{
    int cur = pos;
    // Used for Alt branches: it follows next links, gives every item follow -1 and stops at the
    // first failure (cur < 0).
    for (int m = first; m != -1 && cur >= 0; m = nodes_[static_cast<std::size_t>(m)].next)
        cur = matchNode(m, cur, -1);
    return cur;
}

int SQRex::matchHere(const Node &n, int pos, int follow)
{
    switch (n.kind) {
    case Kind::Char:
    case Kind::Any:
    case Kind::Class:
    case Kind::NegClass:
    case Kind::ClassLetter:
        return matchByte(n, pos) ? pos + 1 : -1;
    case Kind::Begin:
        // Anchors and boundaries consume nothing and return pos unchanged.
        return pos == bol_ ? pos : -1;
    case Kind::End:
        return pos == eol_ ? pos : -1;
    case Kind::WordBoundary:
        return isWordBoundary(pos) == (n.ch == 'b') ? pos : -1;
    case Kind::Group: {
        // Only the group whose number equals the running counter records; see the header.
        bool records = n.capture >= 0 && n.capture == captureCounter_;
        Capture *cap = records ? &captures_[static_cast<std::size_t>(n.capture)] : nullptr;
        if (records) {
            cap->begin = text_ + pos;
            // The counter advances on entry and is not rolled back when the group fails. With
            // "(a)|(b)" on "b", group 1 records, fails and is cleared; group 2 then records
            // because the counter is already 2.
            ++captureCounter_;
        }
        int cur = pos;
        for (int m = n.left; m != -1; m = nodes_[static_cast<std::size_t>(m)].next) {
            int mNext = nodes_[static_cast<std::size_t>(m)].next;
            // Each item learns its successor, or the group's own follow for the last item, so a
            // Repeat at the end of a group can see what comes after the group.
            cur = matchNode(m, cur, mNext != -1 ? mNext : follow);
            if (cur < 0) {
                if (records)
                    *cap = Capture{};
                return -1;
            }
        }
        if (records)
            cap->len = cur - pos;
        return cur;
    }
    case Kind::Alt: {
        const Node *alt = &n;
        for (;;) {
            // Walks the right-nested Alt chain in a loop, trying each left branch from the same
            // pos; the first success wins and is never reconsidered.
            int cur = matchChain(alt->left, pos);
            if (cur >= 0)
                return cur;
            const Node &right = nodes_[static_cast<std::size_t>(alt->right)];
            if (right.kind != Kind::Alt)
                return matchChain(alt->right, pos);
            alt = &right;
        }
    }
    case Kind::Repeat: {
        // stop is the item after the repeat, and the loop ends as soon as stop would match with
        // the count in range. Example: "a*b" on "aaab" stops after 3 a's because 'b' matches at 3.
        int stop = n.next != -1 ? n.next : follow;
        // A following repeat with min 0 always matches and would end the loop after one iteration,
        // so it is not probed.
        bool checkStop = stop != -1 && !(nodes_[static_cast<std::size_t>(stop)].kind == Kind::Repeat &&
                                         nodes_[static_cast<std::size_t>(stop)].min == 0);
        // The probe of stop gets stop's own successor as its follow.
        int stopFollow = stop != -1 ? nodes_[static_cast<std::size_t>(stop)].next : -1;
        auto inRange = [&n](unsigned count) { return count >= n.min && (n.max == kUnbounded || count <= n.max); };
        unsigned count = 0;
        int cur = pos;
        while (n.max == kUnbounded || count < n.max) {
            int r = matchNode(n.left, cur, stop);
            if (r < 0)
                break;
            bool progressed = r != cur;
            ++count;
            cur = r;
            if (checkStop && matchNode(stop, cur, stopFollow) >= 0 && inRange(count))
                break;
            if (cur >= eol_)
                break;
            // An item that matched nothing would repeat forever.
            if (!progressed)
                break;
        }
        // The end position is returned only when the final count lies in [min, max]: "a{2}" on "a"
        // ends after one 'a' at eol_ and gives -1.
        return inRange(count) ? cur : -1;
    }
    }
    return -1;
}

void SQRex::startMatch(const char *text, const char *textEnd)
{
    text_ = text;
    eol_ = static_cast<int>(textEnd - text);
    bol_ = 0;
    // Clears captures from an earlier run, so groups that never record read as a null begin with
    // length 0.
    for (Capture &c : captures_)
        c = Capture{};
    matchDepth_ = 0;
    matchSteps_ = 0;
    matchError_ = nullptr;
}

bool SQRex::match(const char *text, const char *textEnd)
{
    if (root_ < 0)
        return false;
    startMatch(text, textEnd);
    captureCounter_ = 0;
    try {
        // A whole match needs the root group to end exactly at eol_; a match of only a prefix
        // answers false.
        return matchNode(root_, 0, -1) == eol_;
    } catch (const MatchError &e) {
        matchError_ = e.message;
        return false;
    }
}

bool SQRex::searchRange(const char *text, const char *textEnd, const char *&outBegin, const char *&outEnd)
{
    if (root_ < 0)
        return false;
    startMatch(text, textEnd);
    try {
        // Tries each start offset from left to right and returns the first that matches, with its
        // end. Empty text is never tried, so nothing is found, and the step limit covers all
        // starts together.
        for (int start = 0; start < eol_; ++start) {
            // Resetting the counter at each start lets the groups record afresh for that attempt.
            captureCounter_ = 0;
            int end = matchNode(root_, start, -1);
            if (end >= 0) {
                outBegin = text + start;
                outEnd = text + end;
                return true;
            }
        }
    } catch (const MatchError &e) {
        matchError_ = e.message;
    }
    return false;
}
