#include "render/RenderDeviceFactory.h"

#include <kavro/IRenderDevice.h>
#include <kavro/RenderContextHeadStart.h>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace OrvaneTest
{
namespace
{

constexpr int Side = 8;

// The device clears its screen to colour and reads it back; 0 when it cannot.
uint32_t clearedPixel(Kavro::IRenderDevice& device, uint32_t colour)
{
    if (device.beginFrame() < 0 || device.clear(1, &colour) < 0)
        return 0;
    std::vector<uint32_t> pixels(size_t(Side) * Side, 0);
    if (device.readPixels(nullptr, pixels.data()) < 0)
        return 0;
    return pixels[size_t(Side) * Side / 2];
}

// Devices made while a head start lives and after it: the first takes the context made on the worker thread,
// later ones make their own, and so does one made after an untaken context was dropped. Each must draw.
struct HeadStartCase
{
    const char* name;
    int devicesDuringHeadStart;
    int devicesAfterIt;
};

void PrintTo(const HeadStartCase& c, std::ostream* out)
{
    *out << c.name;
}

class ContextHeadStart : public ::testing::TestWithParam<HeadStartCase>
{
};

TEST_P(ContextHeadStart, EveryDeviceDrawsWithAContextOfItsOwn)
{
    const HeadStartCase& c = GetParam();
    std::vector<Kavro::IRenderDevice*> devices;
    {
        const Kavro::RenderContextHeadStart headStart;
        for (int i = 0; i < c.devicesDuringHeadStart; ++i)
            devices.push_back(Kavro::CreateRenderDevice(nullptr, Side, Side, nullptr));
    }
    for (int i = 0; i < c.devicesAfterIt; ++i)
        devices.push_back(Kavro::CreateRenderDevice(nullptr, Side, Side, nullptr));
    for (size_t i = 0; i < devices.size(); ++i)
    {
        ASSERT_NE(devices[i], nullptr) << "device " << i;
        const uint32_t colour = 0xFF000000u | uint32_t(0x20 * (i + 1));
        EXPECT_EQ(clearedPixel(*devices[i], colour), colour) << "device " << i;
    }
    // The first device draws again after the others made their contexts current on this thread.
    if (devices.size() > 1)
    {
        EXPECT_EQ(clearedPixel(*devices[0], 0xFF0000FFu), 0xFF0000FFu);
    }
    for (Kavro::IRenderDevice* device : devices)
    {
        if (device)
            device->release();
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ContextHeadStart,
                         ::testing::Values(HeadStartCase{"OneTakesTheStartedContext", 1, 0},
                                           HeadStartCase{"TheSecondMakesItsOwn", 2, 0},
                                           HeadStartCase{"NoneTakesItThenOneAfter", 0, 1}),
                         [](const ::testing::TestParamInfo<HeadStartCase>& info) { return info.param.name; });

} // namespace
} // namespace OrvaneTest
