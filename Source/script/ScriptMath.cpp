/*
 * Registers the SQMATH_ global functions, which pass their operands and results through the
 * calling host's scratch float values rather than as script arguments. Each function builds an
 * Operands for the calling machine, reads Kavro vectors, quaternions or single floats from fixed
 * scratch positions, computes, and writes the result from Ret onward. A script must therefore set
 * the operand slots before the call and read the result slots after it. Calls from a machine with
 * no host read zeros and change nothing.
 */
#include "script/ScriptMath.h"

#include "script/CSquirrel.h"
#include "script/SqPlus.h"

#include <kavro/Matrix4x4.h>
#include <kavro/Quaternion.h>
#include <kavro/Vector3D.h>

namespace Orvane
{

namespace
{

// Positions of the operand groups among the host's scratch values.
constexpr int V1 = 0;
// A vector group takes three slots and a quaternion group four, so V1 spans 0..2, V2 3..5, Q1
// 6..9, Q2 10..13, and results start at 14.
constexpr int V2 = 3;
constexpr int Q1 = 6;
constexpr int Q2 = 10;
constexpr int Ret = 14;

// The scratch values of the host whose machine called; reads give 0 and writes are dropped without one.
class Operands
{
public:
    // The host is looked up once per call; a null host makes every read and write below go to the
    // local none.
    explicit Operands(HSQUIRRELVM vm) : host(CSquirrel::of(vm)) {}

    float& value(int index)
    {
        // Reset on each access so a write dropped into none by one call is not read back as an
        // operand by the next.
        none = 0.0f;
        return host ? host->mathValue(index) : none;
    }
    Kavro::Vector3D vector(int at) { return {value(at), value(at + 1), value(at + 2)}; }
    Kavro::Quaternion quaternion(int at) { return {value(at), value(at + 1), value(at + 2), value(at + 3)}; }

    // A scalar result fills only the Ret slot; the slots after it keep whatever they held.
    void result(float scalar) { value(Ret) = scalar; }
    void result(const Kavro::Vector3D& v)
    {
        value(Ret) = v.x;
        value(Ret + 1) = v.y;
        value(Ret + 2) = v.z;
    }
    void result(const Kavro::Quaternion& q)
    {
        value(Ret) = q.x;
        value(Ret + 1) = q.y;
        value(Ret + 2) = q.z;
        value(Ret + 3) = q.w;
    }

private:
    CSquirrel* host;
    float none = 0.0f;
};

void V3Add(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1) + on.vector(V2)); }
void V3Sub(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1) - on.vector(V2)); }
void V3Dot(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1).Dot(on.vector(V2))); }
void V3Cross(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1).Cross(on.vector(V2))); }
// The scalar operand is the first slot of the V2 group, so V2 + 1 and V2 + 2 are ignored.
void V3MulS(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1) * on.value(V2)); }
void V3DivS(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1) / on.value(V2)); }
void V3Norm(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1).GetNormalize()); }
void V3LenSq(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1).LengthSq()); }
void V3Len(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1).Length()); }
// The three rotation angles are read from the V2 slots, not from a quaternion group.
void V3RotZXY(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1).TransformCoord(Kavro::Matrix4x4().RotationZXY(on.value(V2), on.value(V2 + 1), on.value(V2 + 2)))); }
// The angle comes from the first Q1 slot and the axis from the V2 vector.
void V3RotAxis(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1).RotationAxis(on.value(Q1), on.vector(V2))); }
void V3RotQ(HSQUIRRELVM vm) { Operands on(vm); on.result(on.vector(V1).TransformCoord(on.quaternion(Q1).ToMatrix())); }
void QAdd(HSQUIRRELVM vm) { Operands on(vm); on.result(Kavro::Quaternion::Add(on.quaternion(Q1), on.quaternion(Q2))); }
void QSub(HSQUIRRELVM vm) { Operands on(vm); on.result(Kavro::Quaternion::Sub(on.quaternion(Q1), on.quaternion(Q2))); }
void QMul(HSQUIRRELVM vm) { Operands on(vm); on.result(Kavro::Quaternion::Mul(on.quaternion(Q1), on.quaternion(Q2))); }
void QDot(HSQUIRRELVM vm) { Operands on(vm); on.result(on.quaternion(Q1).Dot(on.quaternion(Q2))); }
void QNorm(HSQUIRRELVM vm) { Operands on(vm); on.result(on.quaternion(Q1).GetNormalize()); }
void QLenSq(HSQUIRRELVM vm) { Operands on(vm); on.result(on.quaternion(Q1).LengthSq()); }
void QLen(HSQUIRRELVM vm) { Operands on(vm); on.result(on.quaternion(Q1).Length()); }
void QConj(HSQUIRRELVM vm) { Operands on(vm); on.result(on.quaternion(Q1).Conjugate()); }
// The three angles come from the V1 slots.
void QRotXYZ(HSQUIRRELVM vm) { Operands on(vm); on.result(Kavro::Quaternion().RotationXYZ(on.value(V1), on.value(V1 + 1), on.value(V1 + 2))); }
void QRotAxis(HSQUIRRELVM vm) { Operands on(vm); on.result(Kavro::Quaternion().RotationAxis(on.vector(V1), on.value(V2))); }

} // namespace

void RegisterScriptMathFunctions(HSQUIRRELVM vm)
{
    struct Entry
    {
        void (*function)(HSQUIRRELVM);
        const char* name;
    };
    static constexpr Entry Functions[] = {
        {&V3Add, "SQMATH_V3_Add"},         {&V3Sub, "SQMATH_V3_Sub"},     {&V3Dot, "SQMATH_V3_Dot"},
        {&V3Cross, "SQMATH_V3_Cross"},     {&V3MulS, "SQMATH_V3_MulS"},   {&V3DivS, "SQMATH_V3_DivS"},
        {&V3Norm, "SQMATH_V3_Norm"},       {&V3LenSq, "SQMATH_V3_LenSq"}, {&V3Len, "SQMATH_V3_Len"},
        {&V3RotZXY, "SQMATH_V3_RotZXY"},   {&V3RotAxis, "SQMATH_V3_RotAxis"}, {&V3RotQ, "SQMATH_V3_RotQ"},
        {&QAdd, "SQMATH_Q_Add"},           {&QSub, "SQMATH_Q_Sub"},       {&QMul, "SQMATH_Q_Mul"},
        {&QDot, "SQMATH_Q_Dot"},           {&QNorm, "SQMATH_Q_Norm"},     {&QLenSq, "SQMATH_Q_LenSq"},
        {&QLen, "SQMATH_Q_Len"},           {&QConj, "SQMATH_Q_Conj"},     {&QRotXYZ, "SQMATH_Q_RotXYZ"},
        {&QRotAxis, "SQMATH_Q_RotAxis"},
    };
    // Each function is registered under its table name with no further argument checks, since the
    // functions take no script arguments.
    for (const Entry& entry : Functions)
        SqPlus::RegisterGlobal(vm, entry.function, entry.name);
}

} // namespace Orvane
