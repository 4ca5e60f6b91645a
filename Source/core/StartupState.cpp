/*
 * Keeps the start-up values for the whole process in one function-local static, built on first use
 * and reached only through these getters and setters. Separately, StartupData gathers archive
 * mounts in the order they are queued, each with its own copy of its key.
 */
#include "core/StartupState.h"

namespace Orvane
{

namespace
{

struct StartupState
{
    std::string savePathRoot;
    std::string settingsFileName;
    std::string version = "0.00";
};

StartupState& state()
{
    static StartupState instance;
    return instance;
}

} // namespace

const std::string& getSavePathRoot() { return state().savePathRoot; }

void setSavePathRoot(const std::string& path)
{
    std::string root = path;
    // An empty path stays empty, so the root still reads as unset. "saves" becomes "saves/", and
    // "saves/" is kept as it is.
    if (!root.empty() && root.back() != '/') root += '/';
    state().savePathRoot = std::move(root);
}

const std::string& getSettingsFileName() { return state().settingsFileName; }
void setSettingsFileName(const std::string& name) { state().settingsFileName = name; }

const std::string& getVersionString() { return state().version; }
void setVersionString(const std::string& version) { state().version = version; }

void StartupData::queueArchiveMount(const std::string& name, const uint8_t* key, uint32_t keyLength)
{
    PendingMount mount{name, {}};
    // The key bytes are copied, so the caller's buffer need not outlive the call.
    if (key && keyLength > 0) mount.key.assign(key, key + keyLength);
    mounts.push_back(std::move(mount));
}

} // namespace Orvane
