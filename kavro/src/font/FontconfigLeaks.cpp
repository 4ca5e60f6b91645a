// fontconfig loses a few allocations while parsing its configuration files; they are not ours to free,
// and a leak check of any program that finds faces would otherwise fail on them. The sanitizer asks the
// program for this, so it is linked into programs, not into the font module.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
