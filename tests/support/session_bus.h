#pragma once
// libdbus reads the session bus address once per process and keeps it, so a test that points
// the program at another bus (or at none) makes it read the address again. Only call it while
// no connection is open.

#include "support/scoped_settings.h"

#include <dbus/dbus.h>

#include <optional>
#include <string>

namespace vantelo::test
{
/** Points the program at another session bus (or at none) for its lifetime, then back at the
    address it found, or at no address when none was set. */
class ScopedSessionBus
{
public:
    explicit ScopedSessionBus (const std::string& address) : variable (std::in_place, "DBUS_SESSION_BUS_ADDRESS", address)
    {
        dbus_shutdown();
    }
    ~ScopedSessionBus()
    {
        variable.reset();
        dbus_shutdown();
    }
    ScopedSessionBus (const ScopedSessionBus&) = delete;
    ScopedSessionBus& operator= (const ScopedSessionBus&) = delete;

private:
    std::optional<ScopedEnv> variable;
};
} // namespace vantelo::test
