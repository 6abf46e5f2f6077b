#pragma once
// libdbus reads the session bus address once per process and keeps it, so a test that points
// the program at another bus (or at none) makes it read the address again. Only call it while
// no connection is open.

#include <dbus/dbus.h>

#include <cstdlib>
#include <string>

namespace vantelo::test
{
inline void pointSessionBusAt (const std::string& address)
{
    setenv ("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    dbus_shutdown();
}
} // namespace vantelo::test
