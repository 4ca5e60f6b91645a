#include "app/ScriptGlobalFunctions.h"

#include "app/Squirrel/SQApp.h"
#include "app/Squirrel/SQSceneRegistration.h"
#include "core/CAppSystemState.h"
#include "core/DesktopOpen.h"
#include "core/NGCodeSets.h"
#include "core/Services.h"
#include "core/StartupState.h"
#include "core/TextEncoding.h"
#include "model/Squirrel/SQModel.h"
#include "model/Squirrel/SQModelCharacter.h"
#include "particle/Squirrel/SQLine.h"
#include "particle/Squirrel/SQParticle.h"
#include "script/CSquirrel.h"
#include "script/SqPlus.h"
#include "script/Squirrel/SQAction1D.h"
#include "script/Squirrel/SQDes.h"
#include "script/Squirrel/SQFile.h"
#include "script/Squirrel/SQProcess.h"
#include "sound/Squirrel/SQSoundRegistration.h"
#include "sprite/Squirrel/SQSprite.h"
#include "text/CTextTokenizer.h"
#include "text/Squirrel/SQText.h"

#include <kavro/ICore.h>
#include <kavro/IFileSystem.h>
#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace Orvane
{

namespace
{

int RandomI(int min, int max)
{
    return globalRandom().GetInt(min, max);
}

float RandomF(float min, float max)
{
    return globalRandom().GetFloat(min, max);
}

// Script-global functions belong to no object: they read the services of the host whose machine calls them.
int GetScreenWidth(HSQUIRRELVM vm)
{
    const Services* services = CSquirrel::servicesOf(vm);
    return services ? services->screenWidth : 0;
}

int GetScreenHeight(HSQUIRRELVM vm)
{
    const Services* services = CSquirrel::servicesOf(vm);
    return services ? services->screenHeight : 0;
}

Kavro::IFileSystem* callerFileSystem(HSQUIRRELVM vm)
{
    return fileSystemOf(CSquirrel::servicesOf(vm));
}

// The command is only ever handed to the desktop's opener, as an address or a file of the game itself.
int SystemCall(HSQUIRRELVM vm, const char* command)
{
    const Services* application = CSquirrel::servicesOf(vm);
    Kavro::ICore* core = coreOf(application);
    if (!core)
        return -1;
    CAppSystemState* state = application->systemState;
    if (core->isFullScreen() && state && state->fullScreen)
    {
        state->fullScreen = 0;
        state->apply();
    }
    Kavro::IFileSystem* files = callerFileSystem(vm);
    if (files && files->checkDesktopOpen(command) == 0)
        openWithDesktop(command);
    return -1;
}

// Message text as UTF-16 without line breaks and tabs.
std::u16string messageUnits(const std::string& text)
{
    std::u16string units;
    utf8ToUtf16(text, units);
    std::erase(units, u'\n');
    std::erase(units, u'\r');
    std::erase(units, u'\t');
    return units;
}

// The text and ruby code units of message markup; false when the tokenizer refuses it.
bool messageText(const char* markup, std::u16string& text, std::u16string& ruby)
{
    CTextTokenizer tokenizer;
    if (!tokenizer.tokenize(markup))
        return false;
    for (const CTextTokenizer::Line& line : tokenizer.lines)
    {
        for (const CTextTokenizer::CToken& token : line)
        {
            if (token.name == "RUBY")
            {
                auto found = std::find_if(token.attributes.begin(), token.attributes.end(),
                                          [](const CTextTokenizer::CAttribute& a) { return a.key == "TEXT"; });
                if (found != token.attributes.end())
                    ruby += messageUnits(found->value);
            }
            if (!token.text.empty())
                text += messageUnits(token.text);
        }
    }
    return true;
}

SquirrelObject CountTextLength(HSQUIRRELVM vm, const char* markup)
{
    std::u16string text, ruby;
    if (!messageText(markup, text, ruby))
        return {};
    SquirrelObject result = NewTable(vm);
    result.SetValue("text", SQInteger(text.size()));
    result.SetValue("ruby", SQInteger(ruby.size()));
    return result;
}

SquirrelObject unitArray(HSQUIRRELVM vm, const std::u16string& units)
{
    SquirrelObject array = NewArray(vm, 0);
    for (char16_t unit : units)
    {
        SquirrelObject value;
        value.SetByValue(vm, SQInteger(unit));
        array.ArrayAppend(value);
    }
    return array;
}

SquirrelObject ConvertToUTF16(HSQUIRRELVM vm, const char* markup)
{
    std::u16string text, ruby;
    if (!messageText(markup, text, ruby))
        return {};
    SquirrelObject result = NewTable(vm);
    result.SetValue("text", unitArray(vm, text));
    result.SetValue("ruby", unitArray(vm, ruby));
    return result;
}

std::string GetSavePathRoot()
{
    return getSavePathRoot();
}

// A folder the game names before any script state file is loaded (at its start, as games do) becomes one
// where files may change: a series keeping its saves beside its games. Code that came in a save file cannot
// widen that: once a load has run, for the rest of the run (a soft reset may run the save's code as the
// main script), the save path moves only inside the folders already allowed.
void SetSavePathRoot(HSQUIRRELVM vm, const char* path)
{
    const std::string before = getSavePathRoot();
    setSavePathRoot(path);
    Services* services = CSquirrel::servicesOf(vm);
    Kavro::IFileSystem* fileSystem = fileSystemOf(services);
    const std::string root = getSavePathRoot();
    if (!fileSystem || root.empty())
        return;
    if (!services->scriptStateLoaded)
    {
        if (fileSystem->addGameFolder(root.c_str()) < 0)
            Kavro::ReportFailure("cannot change files in the save folder " + Kavro::QuotedName(root),
                                 fileSystem->whyOutside(root.c_str()));
        return;
    }
    const std::string outside = fileSystem->whyOutside(root.c_str());
    if (outside.empty())
        return;
    setSavePathRoot(before);
    // Said every time: a game names its save folder at its start, so the same refusal comes again after each
    // soft reset, and a line said only the first time would leave the later ones unexplained.
    Kavro::ReportEachFailure("the save folder stays " + Kavro::QuotedName(before) + ", not " +
                                 Kavro::QuotedName(root),
                             outside + "; after a script state file is loaded it moves only inside these");
}

std::string GetTempPathRoot()
{
    return getTempPathRoot();
}

int FileDelete(HSQUIRRELVM vm, const char* path)
{
    Kavro::IFileSystem* fileSystem = callerFileSystem(vm);
    return fileSystem ? fileSystem->deleteFile(path) : 0;
}

int FileCopy(HSQUIRRELVM vm, const char* source, const char* destination, int option)
{
    Kavro::IFileSystem* fileSystem = callerFileSystem(vm);
    return fileSystem && fileSystem->copyFile(source, destination, &option) != 0 ? 1 : 0;
}

int FileMove(HSQUIRRELVM vm, const char* source, const char* destination)
{
    Kavro::IFileSystem* fileSystem = callerFileSystem(vm);
    return fileSystem ? fileSystem->moveFile(source, destination) : 0;
}

// The system library's remove, rename and system, in place of its own: a game's scripts change files only
// inside the game's folders, as the file system decides, and run no programs.
void Remove(HSQUIRRELVM vm, const char* path)
{
    Kavro::IFileSystem* fileSystem = callerFileSystem(vm);
    if (!fileSystem || fileSystem->checkChange(path, "remove") < 0 || std::remove(path) != 0)
        throw SquirrelError("remove() failed");
}

void Rename(HSQUIRRELVM vm, const char* from, const char* to)
{
    Kavro::IFileSystem* fileSystem = callerFileSystem(vm);
    if (!fileSystem || fileSystem->checkMove(from, to, "rename") < 0 || std::rename(from, to) != 0)
        throw SquirrelError("rename() failed");
}

int RunCommand(const char* command)
{
    Kavro::ReportFailure("cannot run " + Kavro::QuotedName(command),
                         "a game's scripts run no programs (SystemCall hands a path or an address to the desktop)");
    return -1;
}

// Same type and same value: numbers by value (a NaN equals nothing), everything else by identity.
int CompareSqObject(const SquirrelObject& a, const SquirrelObject& b)
{
    const HSQOBJECT& x = a.GetObjectHandle();
    const HSQOBJECT& y = b.GetObjectHandle();
    if (x._type != y._type)
        return 0;
    switch (x._type)
    {
    case OT_NULL:
        return 1;
    case OT_FLOAT:
        return x._unVal.fFloat == y._unVal.fFloat ? 1 : 0;
    case OT_INTEGER:
    case OT_BOOL:
        return x._unVal.nInteger == y._unVal.nInteger ? 1 : 0;
    case OT_USERPOINTER:
        return x._unVal.pUserPointer == y._unVal.pUserPointer ? 1 : 0;
    default:
        return x._unVal.pRefCounted == y._unVal.pRefCounted ? 1 : 0;
    }
}

void ResetNGCode()
{
    resetNGCodes();
}

// Anything but a string adds nothing.
void addNGCodeText(NGCodeSet set, const SquirrelObject& text)
{
    if (text.GetType() != OT_STRING)
        return;
    std::u16string units;
    toWide(CodePageUtf8, text.ToString(), units);
    addNGCodes(set, units);
}

void AddNGCode_HeadOfLine(const SquirrelObject& text)
{
    addNGCodeText(NGCodeSet::HeadOfLine, text);
}

void AddNGCode_EndOfLine(const SquirrelObject& text)
{
    addNGCodeText(NGCodeSet::EndOfLine, text);
}

} // namespace

Kavro::CRandom& globalRandom()
{
    static Kavro::CRandom random;
    return random;
}

void seedGlobalRandom(HSQUIRRELVM vm)
{
    // From the engine's clock, so that a run on the fixed clock draws the same numbers every time. Run while
    // the host registers into its new machine, so that machine's services are the ones to ask.
    Kavro::ICore* core = coreOf(CSquirrel::servicesOf(vm));
    const uint64_t seconds = core ? core->getSystemTime() / 1000 : uint64_t(std::time(nullptr));
    globalRandom().Seed(uint32_t(seconds));
}

const std::string& getTempPathRoot()
{
    static const std::string root;
    return root;
}

void RegisterGlobalFunctions(HSQUIRRELVM vm)
{
    SqPlus::RegisterGlobal(vm, &RandomI, "RandomI");
    SqPlus::RegisterGlobal(vm, &RandomF, "RandomF");
    SqPlus::RegisterGlobal(vm, &GetScreenWidth, "GetScreenWidth");
    SqPlus::RegisterGlobal(vm, &GetScreenHeight, "GetScreenHeight");
    SqPlus::RegisterGlobal(vm, &SystemCall, "SystemCall");
    SqPlus::RegisterGlobal(vm, &CountTextLength, "CountTextLength");
    SqPlus::RegisterGlobal(vm, &ConvertToUTF16, "ConvertToUTF16");
    SqPlus::RegisterGlobal(vm, &GetSavePathRoot, "GetSavePathRoot");
    SqPlus::RegisterGlobal(vm, &SetSavePathRoot, "SetSavePathRoot");
    SqPlus::RegisterGlobal(vm, &GetTempPathRoot, "GetTempPathRoot");
    SqPlus::RegisterGlobal(vm, &FileDelete, "FileDelete");
    SqPlus::RegisterGlobal(vm, &FileCopy, "FileCopy");
    SqPlus::RegisterGlobal(vm, &FileMove, "FileMove");
    SqPlus::RegisterGlobal(vm, &Remove, "remove");
    SqPlus::RegisterGlobal(vm, &Rename, "rename");
    SqPlus::RegisterGlobal(vm, &RunCommand, "system");
    SqPlus::RegisterGlobal(vm, &CompareSqObject, "CompareSqObject");
    SqPlus::RegisterGlobal(vm, &ResetNGCode, "ResetNGCode");
    SqPlus::RegisterGlobal(vm, &AddNGCode_HeadOfLine, "AddNGCode_HeadOfLine");
    SqPlus::RegisterGlobal(vm, &AddNGCode_EndOfLine, "AddNGCode_EndOfLine");
}

ScriptRegistrations engineScriptRegistrations()
{
    return {{&RegisterGlobalFunctions}, {&RegisterScriptClasses, &seedGlobalRandom}};
}

void RegisterScriptClasses(HSQUIRRELVM vm)
{
    Squirrel::SQApp::registerClass(vm);
    Squirrel::RegisterSoundClasses(vm);
    Squirrel::RegisterSpriteClasses(vm);
    Squirrel::SQText::registerClass(vm);
    Squirrel::SQLine::registerClass(vm);
    Squirrel::SQParticle::registerClass(vm);
    Squirrel::SQModel::registerClass(vm);
    Squirrel::SQModelCharacter::registerClass(vm);
    Squirrel::RegisterSceneClasses(vm);
    Squirrel::SQProcess::registerClass(vm);
    Squirrel::SQFile::registerClass(vm);
    Squirrel::SQDes::registerClass(vm);
    Squirrel::SQAction1D::registerClass(vm);
}

} // namespace Orvane
