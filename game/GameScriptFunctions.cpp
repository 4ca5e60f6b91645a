/*
 * Gives scripts the game's own helpers. ConvertW1CalcString splits a text at its first operator
 * and hands each side to operand, which makes it an integer, a 0 or 1, the original text, or
 * leaves it empty; CheckFileExists reaches the file system through the services of the VM's host.
 * RegisterGameScriptFunctions binds both as globals along with two reader classes, and has to run
 * on a VM before its scripts call these names.
 */
#include "GameScriptFunctions.h"

#include "core/Services.h"
#include "script/CSquirrel.h"
#include "script/SqPlus.h"
#include "script/Squirrel/SQIniFileReader.h"
#include "text/CTextTokenizer.h"
#include "text/Squirrel/SQW1ScriptReader.h"

#include <kavro/ICore.h>
#include <kavro/IFileSystem.h>

#include <algorithm>
#include <string>

namespace Orvane
{

namespace
{

constexpr const char* OperatorCharacters = "+-*/%=!<>";
// Each step stays below this, so number * 10 fits easily in int64_t; "99999999999" ends at
// 2147483647.
constexpr int64_t LargestInteger = 2147483647;

bool isAllDigits(const std::string& part)
{
    for (char c : part)
    {
        // Only ASCII digits count. A sign never reaches here: in "-5" the '-' is the operator, so
        // the left side is empty and the right side is "5".
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

SquirrelObject operand(HSQUIRRELVM vm, const std::string& part)
{
    SquirrelObject value;
    if (part.empty())
        return value;
    if (isAllDigits(part))
    {
        int64_t number = 0;
        for (char c : part)
            number = std::min(number * 10 + (c - '0'), LargestInteger);
        value.SetByValue(vm, SQInteger(number));
        return value;
    }
    std::string upper = part;
    // The comparison uses an upper-cased copy, so "True" counts; any other word keeps its original
    // case.
    toUpperAscii(upper);
    if (upper == "TRUE" || upper == "FALSE")
        value.SetByValue(vm, SQInteger(upper == "TRUE" ? 1 : 0));
    else
        value.SetByValue(vm, part.c_str());
    return value;
}

} // namespace

SquirrelObject ConvertW1CalcString(HSQUIRRELVM vm, const char* text)
{
    const std::string whole = text;
    // Only the first operator character splits the text. "a<=b" gives '<' with "a" and "=b", and
    // the right side stays a string.
    const size_t at = whole.find_first_of(OperatorCharacters);
    SquirrelObject result = NewArray(vm, 0);
    SquirrelObject op;
    // Without an operator, op stays empty, the whole text becomes the left operand and the right
    // one is empty.
    if (at != std::string::npos)
        op.SetByValue(vm, whole.substr(at, 1).c_str());
    result.ArrayAppend(op);
    result.ArrayAppend(operand(vm, whole.substr(0, at)));
    // The guard is needed because npos + 1 wraps to 0, and substr(0) would repeat the whole text.
    result.ArrayAppend(operand(vm, at == std::string::npos ? std::string() : whole.substr(at + 1)));
    return result;
}

int CheckFileExists(HSQUIRRELVM vm, const char* path)
{
    // Each link in the chain is checked, so a VM without services, core or file system gives 0.
    Kavro::ICore* core = coreOf(CSquirrel::servicesOf(vm));
    Kavro::IFileSystem* fileSystem = core ? core->getFileSystem() : nullptr;
    Kavro::IFileStream* stream = fileSystem ? fileSystem->open(path, 0, 0, 0) : nullptr;
    if (!stream)
        return 0;
    // The stream is released either way; the result is isOpened's value.
    const int opened = stream->isOpened();
    stream->release();
    return opened;
}

void RegisterGameScriptFunctions(HSQUIRRELVM vm)
{
    SqPlus::RegisterGlobal(vm, &ConvertW1CalcString, "ConvertW1CalcString");
    SqPlus::RegisterGlobal(vm, &CheckFileExists, "CheckFileExists");
    Squirrel::SQW1ScriptReader::registerClass(vm);
    Squirrel::SQIniFileReader::registerClass(vm);
}

} // namespace Orvane
