#include "drops_as_copies.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vantelo::ui
{
namespace
{
uint32_t internAtom (xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom (connection, 0, static_cast<uint16_t> (std::strlen (name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply (connection, cookie, nullptr);
    if (reply == nullptr)
        return 0;
    const uint32_t atom = reply->atom;
    std::free (reply);
    return atom;
}
} // namespace

DropsAsCopies::DropsAsCopies()
{
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    positionMessage = internAtom (x11->connection(), "XdndPosition");
    copyAction = internAtom (x11->connection(), "XdndActionCopy");
}

bool DropsAsCopies::eventFilter (QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (delivering || ! watched->isWindowType() || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return false;
    // The window handles the event first; what it took then leaves as a copy.
    auto* drop = static_cast<QDropEvent*> (event);
    delivering = true;
    QCoreApplication::sendEvent (watched, event);
    delivering = false;
    if (drop->isAccepted())
        drop->setDropAction (Qt::CopyAction);
    return true;
}

bool DropsAsCopies::nativeEventFilter (const QByteArray& eventType, void* message, qintptr*)
{
    if (positionMessage == 0 || copyAction == 0 || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*> (message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    auto* client = reinterpret_cast<xcb_client_message_event_t*> (event);
    // The fifth word of a position is the action the source asks for; the platform
    // answers only with an action the source asked for or listed.
    if (client->type == positionMessage && client->format == 32)
        client->data.data32[4] = copyAction;
    return false; // the platform handles the message as it came to read
}
} // namespace vantelo::ui
