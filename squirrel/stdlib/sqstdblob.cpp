/*
 * Binds the SQBlob byte stream to script as the `blob` class plus a few global bit-casting
 * helpers, and gives native hosts C functions to create blobs and reach their bytes. Each instance
 * method first recovers the SQBlob from slot 1 through selfBlob, which checks the blob type tag.
 * The constructor attaches a new SQBlob as the instance's user pointer and installs
 * blobReleaseHook, so releasing the instance deletes it. Registration passes the same "std_blob"
 * key that sqstd_createblob later reads from the registry to build instances from native code.
 */
#include <sqstdblob.h>

#include "sqstdblobimpl.h"
#include "sqstdstream.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Returns null when slot 1 is not a blob instance or has no SQBlob attached; the latter case
// raises "the stream is invalid". Every caller answers null with SQ_ERROR.
SQBlob *selfBlob(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, sqstdTag(kBlobTypeTag))))
        return nullptr;
    if (!p)
        sq_throwerror(v, "the stream is invalid");
    return static_cast<SQBlob *>(p);
}

// The constructor installs this hook, which deletes the blob when the instance is released.
SQInteger blobReleaseHook(SQUserPointer p, SQInteger)
{
    delete static_cast<SQBlob *>(p);
    return 1;
}

// Limits are checked before allocating, so a size past SQBlob::kMaxSize fails with "not enough
// memory" without trying the allocation. With no argument the blob starts empty.
SQInteger blob_constructor(HSQUIRRELVM v)
{
    SQInteger size = 0;
    // The size is read only when it is the single argument.
    if (sq_gettop(v) == 2)
        sq_getinteger(v, 2, &size);
    if (size < 0)
        return sq_throwerror(v, "cannot create blob with negative size");
    if (size > SQBlob::kMaxSize)
        return sq_throwerror(v, "not enough memory");
    auto *blob = new (std::nothrow) SQBlob(size);
    // On either failure the blob was never attached to the instance, so it is deleted here.
    // Deleting null does nothing.
    if (!blob || SQ_FAILED(sq_setinstanceup(v, 1, blob))) {
        delete blob;
        return sq_throwerror(v, "cannot create blob with negative size");
    }
    // The hook is set only after the instance owns the blob.
    sq_setreleasehook(v, 1, blobReleaseHook);
    return 0;
}

SQInteger blob_resize(HSQUIRRELVM v)
{
    SQBlob *self = selfBlob(v);
    if (!self)
        return SQ_ERROR;
    SQInteger size = 0;
    sq_getinteger(v, 2, &size);
    if (size < 0)
        return sq_throwerror(v, "resize failed");
    if (size > SQBlob::kMaxSize)
        return sq_throwerror(v, "not enough memory");
    // SQBlob::Resize changes only the capacity and never lengthens the content, so _get still
    // rejects indices between the old length and the new size.
    self->Resize(size);
    return 0;
}

SQInteger blob_swap2(HSQUIRRELVM v)
{
    SQBlob *self = selfBlob(v);
    if (!self)
        return SQ_ERROR;
    self->Swap2();
    return 0;
}

SQInteger blob_swap4(HSQUIRRELVM v)
{
    SQBlob *self = selfBlob(v);
    if (!self)
        return SQ_ERROR;
    self->Swap4();
    return 0;
}

// Index argument of _get/_set checked against the blob's length.
bool blobIndex(HSQUIRRELVM v, SQBlob *self, SQInteger &index)
{
    // A float index is accepted and converted to an integer by sq_getinteger.
    SQObjectType t = sq_gettype(v, 2);
    if (t != OT_INTEGER && t != OT_FLOAT)
        return false;
    sq_getinteger(v, 2, &index);
    // Valid indices run from 0 to Len()-1, so a blob of length 4 accepts 0 to 3. Spare capacity
    // beyond the length does not count.
    return index >= 0 && index < self->Len();
}

SQInteger blob__set(HSQUIRRELVM v)
{
    SQBlob *self = selfBlob(v);
    if (!self)
        return SQ_ERROR;
    SQInteger index = 0, value = 0;
    if (!blobIndex(v, self, index))
        return sq_throwerror(v, "index out of range");
    sq_getinteger(v, 3, &value);
    // Only the low 8 bits are stored: 300 (0x12C) stores 44, and -1 stores 255.
    self->Data()[index] = static_cast<unsigned char>(static_cast<std::uint32_t>(value) & 0xFF);
    // The result is the argument as given, not the stored byte, so `b[0] = 300` evaluates to 300.
    sq_push(v, 3);
    return 1;
}

SQInteger blob__get(HSQUIRRELVM v)
{
    SQBlob *self = selfBlob(v);
    if (!self)
        return SQ_ERROR;
    SQInteger index = 0;
    if (!blobIndex(v, self, index))
        return sq_throwerror(v, "index out of range");
    // Bytes are unsigned, so values read back lie in 0..255.
    sq_pushinteger(v, self->Data()[index]);
    return 1;
}

// Foreach protocol: a null argument starts the loop at index 0, and each later call yields the
// next index. With length 3 the sequence is 0, 1, 2, then null, which ends the loop.
SQInteger blob__nexti(HSQUIRRELVM v)
{
    SQBlob *self = selfBlob(v);
    if (!self)
        return SQ_ERROR;
    if (sq_gettype(v, 2) == OT_NULL) {
        sq_pushinteger(v, 0);
        return 1;
    }
    SQInteger index = 0;
    if (SQ_FAILED(sq_getinteger(v, 2, &index)) || sq_gettype(v, 2) != OT_INTEGER)
        return sq_throwerror(v, "internal error (_nexti) wrong argument type");
    if (index + 1 < self->Len()) {
        sq_pushinteger(v, index + 1);
        return 1;
    }
    sq_pushnull(v);
    return 1;
}

SQInteger blob__typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, "blob", -1);
    return 1;
}

// Keeps the low 32 bits of the integer argument, so the helpers below work on 32-bit patterns.
std::uint32_t integerArg(HSQUIRRELVM v, SQInteger idx)
{
    SQInteger i = 0;
    sq_getinteger(v, idx, &i);
    return static_cast<std::uint32_t>(i);
}

std::uint32_t floatBitsArg(HSQUIRRELVM v, SQInteger idx)
{
    SQFloat f = 0;
    sq_getfloat(v, idx, &f);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

void pushFloatBits(HSQUIRRELVM v, std::uint32_t bits)
{
    SQFloat f;
    std::memcpy(&f, &bits, sizeof f);
    sq_pushfloat(v, f);
}

// Reverses the byte order: 0x11223344 becomes 0x44332211.
std::uint32_t byteSwap32(std::uint32_t x)
{
    return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

// Reinterprets the bits rather than converting the value; where SQFloat is a 32-bit IEEE float,
// 0x3F800000 gives 1.0.
SQInteger bl_casti2f(HSQUIRRELVM v)
{
    pushFloatBits(v, integerArg(v, 2));
    return 1;
}

SQInteger bl_castf2i(HSQUIRRELVM v)
{
    sq_pushinteger(v, static_cast<SQInteger>(floatBitsArg(v, 2)));
    return 1;
}

SQInteger bl_swap2(HSQUIRRELVM v)
{
    // Sign-extended 16-bit value, swapped without masking the result to 16 bits.
    auto s = static_cast<std::int32_t>(static_cast<std::int16_t>(integerArg(v, 2) & 0xFFFF));
    auto u = static_cast<std::uint32_t>(s);
    // The low byte of the result is the input's high byte, and the bits above it are the
    // sign-extended value shifted left: 0x1234 gives 0x123412.
    std::uint32_t r = (u << 8) | ((static_cast<std::uint32_t>(s >> 8)) & 0xFF);
    sq_pushinteger(v, static_cast<SQInteger>(r));
    return 1;
}

SQInteger bl_swap4(HSQUIRRELVM v)
{
    sq_pushinteger(v, static_cast<SQInteger>(byteSwap32(integerArg(v, 2))));
    return 1;
}

SQInteger bl_swapfloat(HSQUIRRELVM v)
{
    pushFloatBits(v, byteSwap32(floatBitsArg(v, 2)));
    return 1;
}

// Parameter counts include `this`, and -1 lets the constructor take an optional size. In the type
// masks, x is an instance, n a number and '.' any value.
const SQRegFunction kBlobMethods[] = {
    {"constructor", blob_constructor, -1, "xn"},
    {"resize", blob_resize, 2, "xn"},
    {"swap2", blob_swap2, 1, "x"},
    {"swap4", blob_swap4, 1, "x"},
    {"_set", blob__set, 3, "xnn"},
    {"_get", blob__get, 2, "xn"},
    {"_typeof", blob__typeof, 1, "x"},
    {"_nexti", blob__nexti, 2, "x"},
    {nullptr, nullptr, 0, nullptr},
};

const SQRegFunction kBlobGlobals[] = {
    {"casti2f", bl_casti2f, 2, ".n"},
    {"castf2i", bl_castf2i, 2, ".n"},
    {"swap2", bl_swap2, 2, ".n"},
    {"swap4", bl_swap4, 2, ".n"},
    {"swapfloat", bl_swapfloat, 2, ".n"},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

extern "C" {

// Gives out the raw byte pointer, never null even for an empty blob. A resize or a growing write
// may reallocate the buffer and move it.
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer *ptr)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, &p, sqstdTag(kBlobTypeTag))) || !p)
        return SQ_ERROR;
    *ptr = static_cast<SQBlob *>(p)->Data();
    return SQ_OK;
}

SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx)
{
    SQUserPointer p = nullptr;
    // -1 marks a value that is not a blob instance.
    if (SQ_FAILED(sq_getinstanceup(v, idx, &p, sqstdTag(kBlobTypeTag))) || !p)
        return -1;
    return static_cast<SQBlob *>(p)->Len();
}

// On success, leaves the new instance on top of the stack and returns its bytes. Otherwise it
// restores the entry stack height and returns null: the class may be unregistered, or the
// constructor may reject the size, for example a negative one or one past kMaxSize.
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size)
{
    SQInteger top = sq_gettop(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, "std_blob", -1);
    // sq_get pops the key and pushes the class above the registry.
    if (SQ_SUCCEEDED(sq_get(v, -2))) {
        sq_remove(v, -2); // registry
        // `this` for the constructor; a host calling with an empty stack gets the root table.
        if (top >= 1)
            sq_push(v, 1);
        else
            sq_pushroottable(v);
        sq_pushinteger(v, size);
        // Two parameters, `this` and the size, are popped; the result is pushed above the class,
        // which is removed next.
        if (SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse))) {
            sq_remove(v, -2); // the class
            SQUserPointer data = nullptr;
            if (SQ_SUCCEEDED(sqstd_getblob(v, -1, &data)))
                return data;
        }
    }
    sq_settop(v, top);
    return nullptr;
}

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v)
{
    return sqstdDeclareStream(v, "blob", sqstdTag(kBlobTypeTag), "std_blob", kBlobMethods, kBlobGlobals);
}

} // extern "C"
