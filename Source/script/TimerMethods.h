#pragma once

#include "script/MethodBindings.h"
#include "script/SqPlus.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// The timer methods of a script class over an engine object whose animated properties are declared once,
// as rows of Engine::property(Which) for each Which below Which::Count: "get<Name>Timer" for every row,
// then "set<Name>Timer" for every row (or the setters first, where a class registers them so), named by
// the rows and bound to S::getTimer<Which> and S::setTimer<Which>.
namespace Orvane::Squirrel
{

template <class Engine, class Which, class T, class S, size_t... Row>
void appendTimerMethods(MethodBindings<T>& table, std::index_sequence<Row...>)
{
    (table.push_back(bound<T, &S::template getTimer<Which(Row)>>(Engine::property(Which(Row)).getTimerName)), ...);
    (table.push_back(bound<T, &S::template setTimer<Which(Row)>>(Engine::property(Which(Row)).setTimerName)), ...);
}

// Into a method table of the script class T, whose methods S declares.
template <class Engine, class Which, class T, class S = T> void appendTimerMethods(MethodBindings<T>& table)
{
    appendTimerMethods<Engine, Which, T, S>(table, std::make_index_sequence<size_t(Which::Count)>());
}

// Which of a class's timer methods it registers first.
enum class TimerOrder : uint8_t
{
    GettersFirst,
    SettersFirst,
};

template <class Engine, class Which, class S, size_t... Row>
void registerTimerMethods(SquirrelObject& scriptClass, TimerOrder order, std::index_sequence<Row...>)
{
    auto getters = [&]
    {
        (SqPlus::RegisterInstance(scriptClass, &S::template getTimer<Which(Row)>,
                                  Engine::property(Which(Row)).getTimerName),
         ...);
    };
    auto setters = [&]
    {
        (SqPlus::RegisterInstance(scriptClass, &S::template setTimer<Which(Row)>,
                                  Engine::property(Which(Row)).setTimerName),
         ...);
    };
    if (order == TimerOrder::SettersFirst) setters();
    getters();
    if (order == TimerOrder::GettersFirst) setters();
}

// Straight onto the script class of S.
template <class Engine, class Which, class S>
void registerTimerMethods(SquirrelObject& scriptClass, TimerOrder order = TimerOrder::GettersFirst)
{
    registerTimerMethods<Engine, Which, S>(scriptClass, order,
                                           std::make_index_sequence<size_t(Which::Count)>());
}

} // namespace Orvane::Squirrel
