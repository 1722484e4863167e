#pragma once

#include <gtest/gtest.h>

#include "app/pluginloader.h"
#include "app/pluginruntime.h"
#include "quickdraw.h"
#include "registration.h"
#include "runtime.h"

// The plug-in linked into the test, attached through the program's own loader, and the
// runtime that lends it pictures; the drawing port and host are reset after each test.
class LoadedWeftkit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_loader.attach(&Weftkit::pluginMain, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        Weftkit::QD::SetGWorld(Weftkit::QD::Port{});
        Weftkit::Runtime::setHost(nullptr);
    }
    PluginRuntime &rt() { return m_loader.runtime(); }

    PluginLoader m_loader;
};
