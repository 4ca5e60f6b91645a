/*
 * Wraps one CSquirrel as the host the application drives. Each call is passed straight to that
 * machine, except two: the error report comes from CSquirrel's static error text, and
 * releaseScriptObjects goes to the application, which the machine reaches through setApplication.
 */
#include "app/CSquirrelHost.h"

#include "app/CApp.h"
#include "app/ScriptGlobalFunctions.h"
#include "script/CSquirrel.h"

namespace Orvane
{

CSquirrelHost::CSquirrelHost(CApp& app) : app(app), squirrel(new CSquirrel(engineScriptRegistrations(), &app))
{
    squirrel->setApplication(this);
}

CSquirrelHost::~CSquirrelHost()
{
    // The host is detached before release, so the machine holds no pointer to a host that is being
    // destroyed.
    squirrel->setApplication(nullptr);
    squirrel->release();
}

int CSquirrelHost::update()
{
    return squirrel->update();
}

void CSquirrelHost::setMainScriptPath(const std::string& path)
{
    squirrel->setMainScriptPath(path);
}

int CSquirrelHost::getRunState() const
{
    return squirrel->getRunState();
}

void CSquirrelHost::reset()
{
    squirrel->reset();
}

std::string CSquirrelHost::getErrorReport() const
{
    return CSquirrel::getErrorText();
}

bool CSquirrelHost::mainScriptLoaded() const
{
    return squirrel->mainScriptLoaded();
}

const std::string& CSquirrelHost::getMainScriptPath() const
{
    return squirrel->getMainScriptPath();
}

void CSquirrelHost::releaseScriptObjects()
{
    app.releaseScriptObjects();
}

} // namespace Orvane
