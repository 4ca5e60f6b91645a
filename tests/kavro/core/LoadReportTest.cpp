// The lines that tell a game's author what failed: as short for a name of gigabytes as for a file's name, and
// what they remember to say a failure once bounded however many long names a script passes.
#include "support/AddressLimit.h"

#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace
{

const std::string Mark = "\xE2\x80\xA6 (longer than 128 bytes)";

std::string Said(const std::function<void()>& report)
{
    testing::internal::CaptureStderr();
    report();
    return testing::internal::GetCapturedStderr();
}

} // namespace

// A short name prints exactly as it is; a long one is cut in the line, and a line's what and reason are bounded
// whatever a caller built them of. Each failure is said once, and two long names that start alike are two failures.
TEST(LoadReport, LinesNamingLongNamesStayShortAndShortNamesPrintWhole)
{
    EXPECT_EQ(Said([] { Kavro::ReportLoadFailure("image/bg01.png", "no file /game/image/bg01.png"); }),
              "orvane: cannot load \"image/bg01.png\": no file /game/image/bg01.png\n");
    EXPECT_EQ(Said([] { Kavro::ReportLoadFailure("image/bg01.png", "no file /game/image/bg01.png"); }), "");

    const std::string big(16 << 20, 'q');
    const std::string said = Said([&] { Kavro::ReportLoadFailure(big + "1", "no such file"); });
    EXPECT_EQ(said, "orvane: cannot load \"" + big.substr(0, 128) + Mark + "\": no such file\n");
    EXPECT_EQ(Said([&] { Kavro::ReportLoadFailure(big + "2", "no such file"); }), said);
    EXPECT_EQ(Said([&] { Kavro::ReportLoadFailure(big + "1", "no such file"); }), "");

    // Asked for only when the line is printed.
    int asked = 0;
    const std::function<std::string()> reason = [&] { return "asked " + std::to_string(++asked); };
    EXPECT_EQ(Said([&] { Kavro::ReportLoadFailure(big + "3", reason); }),
              "orvane: cannot load \"" + big.substr(0, 128) + Mark + "\": asked 1\n");
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Said([&] { Kavro::ReportLoadFailure(big + "3", reason); }), "");
    EXPECT_EQ(asked, 1);

    const std::string built = Said([&] { Kavro::ReportEachFailure("cannot run \"" + big + "\"", big); });
    EXPECT_LT(built.size(), 8400u);
    EXPECT_EQ(built.rfind("orvane: cannot run \"qqq", 0), 0u);
}

// A script that fails with one long name after another, dropping each, keeps no copy of them in the engine: a
// few hundred MiB of room hold every report.
TEST(LoadReport, WhatIsRememberedToSayAFailureOnceIsBounded)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer needs an address space without a limit";
#endif
    const std::string result = OrvaneTest::UnderAddressLimit(256LL << 20, [] {
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(quiet, STDERR_FILENO);
        for (int i = 0; i < 64; ++i)
        {
            std::string name(16 << 20, 'q');
            name += std::to_string(i);
            Kavro::ReportLoadFailure(name, "no such file");
            Kavro::ReportFailure(name, "refused");
        }
        return std::string("all reported");
    });
    EXPECT_EQ(result, "all reported");
}
