/*
 * Runs a function on a new thread whose stack size comes from a level count and joins it before
 * returning. Also renders a 4x4 float matrix as the hexadecimal bit patterns of its sixteen
 * values.
 */
#include "support/DeepChain.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace OrvaneTest
{

namespace
{
void* runTask(void* task)
{
    (*static_cast<const std::function<void()>*>(task))();
    return nullptr;
}
} // namespace

void RunOnSmallStack(size_t levels, const std::function<void()>& f)
{
    ASSERT_GE(levels, 5000u) << "a stack this small leaves too little room for the work";
    // Three quarters of what a recursion needs, in whole pages.
    const size_t stackBytes = (levels * 12 + 4095) / 4096 * 4096;
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    // pthread takes a void*; runTask casts it back to the const function and calls it, and the
    // join keeps f alive until then.
    const int started = pthread_create(&thread, &attributes, runTask, const_cast<std::function<void()>*>(&f));
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(started, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

std::string MatrixBits(const Kavro::Matrix4x4& m)
{
    std::string text;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            uint32_t bits;
            // memcpy reads the float's bits as an integer: 1.0f prints as 3f800000, and -0.0f
            // (80000000) differs from 0.0f.
            std::memcpy(&bits, &m.m[row][column], sizeof bits);
            char word[10];
            std::snprintf(word, sizeof word, column ? " %08x" : "%08x", bits);
            text += word;
        }
        text += row < 3 ? " | " : "";
    }
    return text;
}

} // namespace OrvaneTest
