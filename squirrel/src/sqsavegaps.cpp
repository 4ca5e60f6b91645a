/*
 * Turns what a state writer cannot keep into text a script author can follow. SQSaveGapLog::meet
 * takes each object once and keeps the first SQSaveGaps::Examples of each kind, and finish, after
 * the save, copies the counts and says where each kept object sits. Places come from
 * sqPathsFromRoot, one breadth-first search from the root table over the reference table's
 * objects. Each step is spelled by sqStepTo, which walks every reference of a container and
 * renders the first one that holds the child. The helpers here format keys as a script writes them
 * and cut long keys and long paths.
 */
#include "sqsavegaps.h"

#include "sqreftable.h"
#include "sqsave.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace
{

// Every reference a state file's records hold, for naming the one that leads to a value.
constexpr SQWalkRule EveryReference{.delegates = true, .instanceMethods = true, .everyReference = true};
// A long path keeps this many steps at its start and at its end.
constexpr size_t FirstSteps = 4;
constexpr size_t LastSteps = 5;
// Longer keys are cut in a path.
constexpr size_t LongestKey = 40;

// A name a script may write after a dot: a letter or underscore, then letters, digits or
// underscores, at most LongestKey bytes. Anything else goes in brackets as a literal.
bool isIdentifier(std::string_view name)
{
    if (name.empty() || name.size() > LongestKey || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The first LongestKey bytes of text, cut at the start of a character.
std::string_view cutName(std::string_view text)
{
    return sqCutText(text, LongestKey);
}

// A string as a script literal, cut after LongestKey bytes: escaped as every line escapes a name, and a quote as
// a literal writes it.
std::string quoted(std::string_view whole)
{
    const std::string_view text = cutName(whole);
    // cut is true when the key was longer than LongestKey; the literal then ends in ..." so that
    // the cut shows.
    const bool cut = text.size() < whole.size();
    std::string out = "\"";
    for (char c : sqPrintable(text))
    {
        if (c == '"')
            out += '\\';
        out += c;
    }
    return out + (cut ? "...\"" : "\"");
}

// Pieces joined by appending: g++ 12 warns, wrongly, of "literal" + std::string.
std::string joined(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (std::string_view piece : pieces)
        text.append(piece);
    return text;
}

std::string keyStep(const SQObject& key)
{
    switch (sq_type(key))
    {
    case OT_STRING:
    {
        const std::string_view name = sqStringView(key);
        return isIdentifier(name) ? joined({".", name}) : joined({"[", quoted(name), "]"});
    }
    case OT_INTEGER: return joined({"[", std::to_string(key._unVal.nInteger), "]"});
    case OT_FLOAT:
    {
        char number[32];
        // %g gives at most six significant digits, so a key of 1234567.0 prints as 1.23457e+06.
        // Two keys that differ past that print alike.
        std::snprintf(number, sizeof number, "%g", static_cast<double>(key._unVal.fFloat));
        return joined({"[", number, "]"});
    }
    case OT_BOOL: return key._unVal.nInteger ? "[true]" : "[false]";
    // A key of any other type shows only its type name in parentheses.
    default: return joined({"[(", GetTypeName(key), ")]"});
    }
}

std::string stepText(const SQEdge& edge)
{
    switch (edge.kind)
    {
    case SQEdge::Delegate: return ".getdelegate()";
    case SQEdge::Element: return joined({"[", std::to_string(edge.index), "]"});
    case SQEdge::Key:
    case SQEdge::Slot:
    case SQEdge::Member: return keyStep(edge.name);
    case SQEdge::Environment: return " (its environment)";
    case SQEdge::Outer: return joined({" (its free variable ", sqPrintable(cutName(sqStringView(edge.name))), ")"});
    case SQEdge::Default:
        return joined({" (the default of its parameter ", sqPrintable(cutName(sqStringView(edge.name))), ")"});
    case SQEdge::Target: return " (what it refers to)";
    // Function and Code fall out of the switch to the text after it, as does any kind the switch
    // does not list.
    case SQEdge::Function:
    case SQEdge::Code: break;
    }
    return " (its code)";
}

constexpr const char* RootPath = "getroottable()";

// A step after a path: from the root table, "::name" where a script may write it so.
std::string followedBy(const std::string& path, const std::string& step)
{
    // From the root table, a plain dotted step becomes "::name": ".Game" gives "::Game". Brackets
    // and steps holding "(" keep the prefix: "[3]" gives "getroottable()[3]", and ".getdelegate()"
    // gives "getroottable().getdelegate()".
    if (path != RootPath)
        return path + step;
    if (step.size() > 1 && step[0] == '.' && step.find('(') == std::string::npos)
        return joined({"::", std::string_view(step).substr(1)});
    return joined({RootPath, step});
}

} // namespace

std::string sqStepTo(const SQObject& container, const SQObject& child)
{
    std::string step;
    bool found = false;
    sqForEachChild(container, EveryReference, [&](const SQObject& value, const SQEdge& edge) {
        // Only the first edge that holds child is named, so a child held twice keeps that first
        // step.
        if (!found && sqRawEqual(value, child))
        {
            found = true;
            step = stepText(edge);
        }
    });
    return step;
}

std::vector<std::string> sqPathsFromRoot(HSQUIRRELVM vm, const SQReferenceTable& table, const std::vector<SQObject>& targets)
{
    std::vector<std::string> paths(targets.size());
    const int32_t root = table.indexOf(sqRootTable(vm));
    // Without the root table among the entries no path can start, so every path stays empty.
    if (root < 0)
        return paths;
    constexpr int32_t Unseen = -1;
    std::vector<int32_t> parent(table.size(), Unseen);
    std::vector<bool> wanted(table.size(), false);
    size_t missing = 0;
    // Targets the table lacks, and the root itself, are not searched for, and duplicates count
    // once. missing is the number of distinct entries still to reach, and the search stops as soon
    // as it reaches zero.
    for (const SQObject& target : targets)
        if (const int32_t at = table.indexOf(target); at >= 0 && at != root && !wanted[size_t(at)])
        {
            wanted[size_t(at)] = true;
            ++missing;
        }
    std::vector<int32_t> queue{root};
    parent[size_t(root)] = root;
    for (size_t head = 0; head < queue.size() && missing > 0; ++head)
    {
        const int32_t from = queue[head];
        // The search follows the table's walkRule; the text of each step is found again afterwards
        // by sqStepTo, over every reference.
        sqForEachChild(table.valueAt(uint32_t(from)), SQReferenceTable::walkRule, [&](const SQObject& child, const SQEdge&) {
            const int32_t at = table.indexOf(child);
            // Only objects the table numbers are stepped onto. The first object to reach one
            // becomes its parent, so its chain is among the shortest.
            if (at < 0 || parent[size_t(at)] != Unseen)
                return;
            parent[size_t(at)] = from;
            queue.push_back(at);
            missing -= wanted[size_t(at)] ? 1 : 0;
        });
    }
    for (size_t k = 0; k < targets.size(); ++k)
    {
        const int32_t at = table.indexOf(targets[k]);
        if (at == root)
            paths[k] = RootPath;
        // Targets the search never reached keep an empty path.
        if (at < 0 || at == root || parent[size_t(at)] == Unseen)
            continue;
        std::vector<int32_t> chain{at};
        while (chain.back() != root)
            chain.push_back(parent[size_t(chain.back())]);
        std::reverse(chain.begin(), chain.end());
        const size_t steps = chain.size() - 1;
        const auto step = [&](size_t i) {
            return sqStepTo(table.valueAt(uint32_t(chain[i])), table.valueAt(uint32_t(chain[i + 1])));
        };
        std::string path = RootPath;
        // A chain is cut only past FirstSteps + LastSteps + 1 = 10 steps, since cutting a single
        // step would not shorten it. With 15 steps, steps 0–3 are written, then " ...(6 steps)...
        // ", then steps 10–14.
        const bool cut = steps > FirstSteps + LastSteps + 1;
        for (size_t i = 0; i < steps; ++i)
        {
            if (cut && i == FirstSteps)
            {
                path += joined({" ...(", std::to_string(steps - FirstSteps - LastSteps), " steps)... "});
                i = steps - LastSteps;
            }
            path = followedBy(path, step(i));
        }
        paths[k] = std::move(path);
    }
    return paths;
}

void SQSaveGapLog::meet(Meeting meeting)
{
    // Each object counts once, by its address, even if it is met again under another kind or
    // holder.
    if (!seen.insert(reinterpret_cast<uintptr_t>(meeting.object._unVal.pRefCounted)).second)
        return;
    // Every first meeting is counted. Only the first SQSaveGaps::Examples of each kind are kept
    // for finish to place.
    if (counts[meeting.kind]++ < SQSaveGaps::Examples)
        kept.push_back(std::move(meeting));
}

void SQSaveGapLog::finish(HSQUIRRELVM vm, const SQReferenceTable& table, SQSaveGaps& gaps) const
{
    std::copy(std::begin(counts), std::end(counts), std::begin(gaps.counts));
    std::vector<SQObject> targets;
    for (const Meeting& meeting : kept)
        targets.push_back(sq_type(meeting.holder) != OT_NULL ? meeting.holder : meeting.object);
    const std::vector<std::string> paths = sqPathsFromRoot(vm, table, targets);
    for (size_t k = 0; k < kept.size(); ++k)
    {
        const Meeting& meeting = kept[k];
        std::string where = paths[k];
        // When the search did not reach it, the table's own name for the entry is used instead.
        if (where.empty())
        {
            const int32_t at = table.indexOf(targets[k]);
            where = at >= 0 ? table.objectName(vm, uint32_t(at)) : "somewhere the root table no longer reaches";
        }
        if (sq_type(meeting.holder) != OT_NULL)
            where = followedBy(where, meeting.onStack ? " (on the coroutine's stack)" : sqStepTo(meeting.holder, meeting.object));
        // A lost slot key is described only as "slot"; any other object is described by the table.
        gaps.examples.push_back({meeting.kind, std::move(where),
                                 meeting.slotKey ? std::string("slot") : table.describe(vm, meeting.object), meeting.bytes});
    }
}
