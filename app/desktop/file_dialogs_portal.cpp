/*
 * Runs one open or save dialog over its own session-bus connection. portalFileChooser sends the
 * method call and learns from the reply which object will carry the answer; awaitResponse then
 * pops messages until the matching Response signal arrives, and pathFromResponse and uriToPath
 * turn that into a local path. The order of the match rules matters: an open one is in place
 * before the call goes out, and rules bound to the replying connection take over once its name is
 * known. Exits before the wait leave the result at its default status 2. Only the request counter
 * lives on between calls.
 */
#include "desktop/file_dialogs_portal.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace vantelo
{
namespace
{
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// Goes into the request token beside the process id, so that later dialogs of the same process get
// object paths of their own. It is raised before use: the first token ends in "_1".
uint64_t counter = 0;

// With an empty sender the rule admits a Response from any connection, which is needed while the
// portal's unique name is still unknown.
std::string matchRule (const std::string& path, const std::string& sender)
{
    std::string rule = std::string ("type='signal',interface='") + kRequestInterface + "',member='Response',path='" + path + "'";
    if (! sender.empty())
        rule += ",sender='" + sender + "'";
    return rule;
}

// The -1 for anything but a hex digit lets percentDecode test both digits before it computes with
// them.
int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** Percent-decoding; false when the text would hold a NUL byte, which would cut the
        path short in every file-system call. */
bool percentDecode (const std::string& text, std::string& out)
{
    // On a false return, out holds the part decoded so far; uriToPath discards it.
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Both digits must exist and be hex, otherwise the percent sign is ordinary text: "50%"
        // and "%zz" come out unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hexValue (text[i + 1]) >= 0 && hexValue (text[i + 2]) >= 0)
        {
            // "%20" gives 2 * 16 + 0 = 32, a space. A UTF-8 character escaped as several bytes is
            // rebuilt byte by byte.
            const char c = static_cast<char> (hexValue (text[i + 1]) * 16 + hexValue (text[i + 2]));
            if (c == '\0')
                return false;
            out.push_back (c);
            // Skips the two digits; the loop's own increment skips the percent sign.
            i += 2;
        }
        else
            out.push_back (text[i]);
    }
    return true;
}

bool equalsIgnoreCase (const std::string& a, const char* b)
{
    if (a.size() != std::strlen (b))
        return false;
    // The casts matter: std::tolower is undefined for negative values, which a plain char above
    // 0x7f can have.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower (static_cast<unsigned char> (a[i])) != std::tolower (static_cast<unsigned char> (b[i])))
            return false;
    return true;
}

// Writes one entry of the options dictionary, a string key with a variant holding a string.
// Containers are closed in the reverse order of opening, because libdbus does not allow appending
// to a parent while its child is open. For strings it takes the address of the char pointer, hence
// &key and &value.
void appendStringEntry (DBusMessageIter* dict, const char* key, const char* value)
{
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container (dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic (&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container (&entry, DBUS_TYPE_VARIANT, "s", &variant);
    dbus_message_iter_append_basic (&variant, DBUS_TYPE_STRING, &value);
    dbus_message_iter_close_container (&entry, &variant);
    dbus_message_iter_close_container (dict, &entry);
}

// Appends the arguments in the order the FileChooser methods expect: parent window, title, then a
// dictionary of options. An option without a value is left out rather than sent empty.
void appendOptions (DBusMessage* msg, const std::string& title, const std::string& token, bool save,
                    const std::string& suggestedName, const std::string& startFolder, const std::vector<FileFilter>& filters)
{
    DBusMessageIter args, dict;
    dbus_message_iter_init_append (msg, &args);
    const char* parent = "";
    const char* titleText = title.c_str();
    dbus_message_iter_append_basic (&args, DBUS_TYPE_STRING, &parent);
    dbus_message_iter_append_basic (&args, DBUS_TYPE_STRING, &titleText);
    dbus_message_iter_open_container (&args, DBUS_TYPE_ARRAY, "{sv}", &dict);

    // The portal builds the request's object path from this token, so it must be the one that
    // portalFileChooser put into expectedPath.
    appendStringEntry (&dict, "handle_token", token.c_str());
    if (save && ! suggestedName.empty())
        appendStringEntry (&dict, "current_name", suggestedName.c_str());

    // Sent as a byte array because a Linux path may be any bytes, while a D-Bus string must be
    // valid UTF-8.
    if (! startFolder.empty())
    {
        DBusMessageIter entry, variant, bytes;
        const char* key = "current_folder";
        dbus_message_iter_open_container (&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic (&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container (&entry, DBUS_TYPE_VARIANT, "ay", &variant);
        dbus_message_iter_open_container (&variant, DBUS_TYPE_ARRAY, "y", &bytes);
        // The <= is what adds the terminator: "/tmp" goes out as five bytes.
        for (size_t i = 0; i <= startFolder.size(); ++i) // the bytes and one zero byte
        {
            const unsigned char b = i < startFolder.size() ? static_cast<unsigned char> (startFolder[i]) : 0;
            dbus_message_iter_append_basic (&bytes, DBUS_TYPE_BYTE, &b);
        }
        dbus_message_iter_close_container (&variant, &bytes);
        dbus_message_iter_close_container (&entry, &variant);
        dbus_message_iter_close_container (&dict, &entry);
    }

    if (! filters.empty())
    {
        DBusMessageIter entry, variant, list;
        const char* key = "filters";
        dbus_message_iter_open_container (&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic (&entry, DBUS_TYPE_STRING, &key);
        // An array of filters, each a name with its own array of (kind, pattern) pairs.
        dbus_message_iter_open_container (&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant);
        dbus_message_iter_open_container (&variant, DBUS_TYPE_ARRAY, "(sa(us))", &list);
        for (const auto& [name, patterns] : filters)
        {
            DBusMessageIter filter, patternList;
            const char* filterName = name.c_str();
            dbus_message_iter_open_container (&list, DBUS_TYPE_STRUCT, nullptr, &filter);
            dbus_message_iter_append_basic (&filter, DBUS_TYPE_STRING, &filterName);
            dbus_message_iter_open_container (&filter, DBUS_TYPE_ARRAY, "(us)", &patternList);
            for (const auto& pattern : patterns)
            {
                DBusMessageIter item;
                // Kind 0 tells the portal that the text is a glob pattern; 1 would announce a MIME
                // type.
                const dbus_uint32_t kind = 0;
                const char* text = pattern.c_str();
                dbus_message_iter_open_container (&patternList, DBUS_TYPE_STRUCT, nullptr, &item);
                dbus_message_iter_append_basic (&item, DBUS_TYPE_UINT32, &kind);
                dbus_message_iter_append_basic (&item, DBUS_TYPE_STRING, &text);
                dbus_message_iter_close_container (&patternList, &item);
            }
            dbus_message_iter_close_container (&filter, &patternList);
            dbus_message_iter_close_container (&list, &filter);
        }
        dbus_message_iter_close_container (&variant, &list);
        dbus_message_iter_close_container (&entry, &variant);
        dbus_message_iter_close_container (&dict, &entry);
    }
    dbus_message_iter_close_container (&args, &dict);
}

/** The first URI of a successful Response, as a local path ("" for none). */
std::string pathFromResponse (DBusMessage* msg)
{
    // The signal carries a response code and a dictionary of results. Each type is checked before
    // the value is read, since dbus_message_iter_get_basic writes whatever type it finds into the
    // variable it is given.
    DBusMessageIter args;
    if (! dbus_message_iter_init (msg, &args) || dbus_message_iter_get_arg_type (&args) != DBUS_TYPE_UINT32)
        return {};
    dbus_uint32_t code = 1;
    dbus_message_iter_get_basic (&args, &code);
    // Only code 0 means success; the others stand for a cancelled or otherwise ended dialog.
    if (code != 0 || ! dbus_message_iter_next (&args) || dbus_message_iter_get_arg_type (&args) != DBUS_TYPE_ARRAY)
        return {};
    DBusMessageIter dict;
    dbus_message_iter_recurse (&args, &dict);
    // Past the last entry the type is DBUS_TYPE_INVALID, which ends the loop; an empty dictionary
    // never enters it.
    for (; dbus_message_iter_get_arg_type (&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next (&dict))
    {
        DBusMessageIter entry, value;
        dbus_message_iter_recurse (&dict, &entry);
        if (dbus_message_iter_get_arg_type (&entry) != DBUS_TYPE_STRING)
            continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic (&entry, &key);
        if (std::strcmp (key, "uris") != 0 || ! dbus_message_iter_next (&entry)
            || dbus_message_iter_get_arg_type (&entry) != DBUS_TYPE_VARIANT)
            continue;
        dbus_message_iter_recurse (&entry, &value);
        if (dbus_message_iter_get_arg_type (&value) != DBUS_TYPE_ARRAY)
            return {};
        DBusMessageIter uris;
        dbus_message_iter_recurse (&value, &uris);
        // An empty array also fails here, because its iterator has no string to point at.
        if (dbus_message_iter_get_arg_type (&uris) != DBUS_TYPE_STRING)
            return {};
        const char* uri = nullptr;
        // The pointer refers to memory inside msg. uriToPath copies the text before awaitResponse
        // releases the message.
        dbus_message_iter_get_basic (&uris, &uri);
        return uriToPath (uri);
    }
    return {};
}

/** Whether a bus name still has an owner: a portal that died after accepting the
        request will never answer. */
bool nameHasOwner (DBusConnection* conn, const std::string& name)
{
    DBusError err;
    dbus_error_init (&err);
    // This is a blocking question to the bus. A Response that comes in meanwhile stays in the
    // connection's queue for the next pop.
    const bool has = dbus_bus_name_has_owner (conn, name.c_str(), &err);
    if (dbus_error_is_set (&err))
    {
        dbus_error_free (&err);
        return true; // cannot tell: keep waiting
    }
    return has;
}

/** Asks the portal to close the request's dialog, without waiting for an answer. */
void closeRequest (DBusConnection* conn, const std::string& portal, const std::string& handle)
{
    if (DBusMessage* close = dbus_message_new_method_call (portal.c_str(), handle.c_str(), kRequestInterface, "Close"))
    {
        dbus_message_set_no_reply (close, true);
        dbus_connection_send (conn, close, nullptr);
        // The caller closes the connection soon after, so the message has to be written out now or
        // it could be lost with the queue.
        dbus_connection_flush (conn);
        dbus_message_unref (close);
    }
}
} // namespace

std::string uriToPath (const char* uri)
{
    const std::string text = uri != nullptr ? uri : "";
    if (text.size() < 7 || text.compare (0, 7, "file://") != 0)
        return {};
    const std::string rest = text.substr (7);
    if (rest.empty())
        return {};
    std::string encodedPath;
    if (rest[0] == '/')
        encodedPath = rest;
    else
    {
        // What stands before the first slash is a host name; without a slash there is no path at
        // all.
        const size_t slash = rest.find ('/');
        if (slash == std::string::npos)
            return {};
        // Only this machine's files: a URI naming another host is not a local path.
        if (! equalsIgnoreCase (rest.substr (0, slash), "localhost"))
            return {};
        encodedPath = rest.substr (slash);
    }
    std::string path;
    return percentDecode (encodedPath, path) ? path : std::string();
}

namespace
{
/** Waits for the portal's Response to the request at handle (or at the path the request
    was expected at) from the portal that accepted it: status 0 with the chosen path, 1 when
    the user cancelled or the program is ending (the request is then closed), 2 when the
    portal went away. */
void awaitResponse (DBusConnection* conn, const std::string& handle, const std::string& expectedPath,
                    const std::string& portalOwner, const std::atomic<bool>* stop, PortalResult& result)
{
    // Holds for the exit through stop; the other exits set their own status.
    result.status = 1;
    for (;;)
    {
        // The queue is looked at before stop, so an answer that is already there still counts when
        // the program is ending. A popped message belongs to this loop, which must unref it on
        // each way out.
        DBusMessage* msg = dbus_connection_pop_message (conn);
        if (msg == nullptr)
        {
            // The program is ending: the portal's dialog goes with it.
            if (stop != nullptr && stop->load())
            {
                closeRequest (conn, portalOwner, handle);
                break;
            }
            // Wait in slices so a portal that vanished after accepting the request does
            // not hold the caller forever, and an ending program is seen within a tenth of
            // a second; the user's own dialog time is not limited.
            if (! dbus_connection_read_write (conn, 100))
            {
                result.status = 2;
                break;
            }
            // Asked only when nothing is left to dispatch, so that an answer already read in is
            // handled before its sender is found to be gone.
            if (dbus_connection_get_dispatch_status (conn) == DBUS_DISPATCH_COMPLETE && ! nameHasOwner (conn, portalOwner))
            {
                result.status = 2;
                break;
            }
            continue;
        }
        const char* path = dbus_message_get_path (msg);
        const char* sender = dbus_message_get_sender (msg);
        // The sender is compared here too, because signals let in by the open rule may already be
        // queued and can come from any client.
        const bool matches = dbus_message_is_signal (msg, kRequestInterface, "Response") && path != nullptr
            && (handle == path || expectedPath == path) && sender != nullptr && portalOwner == sender;
        if (! matches)
        {
            dbus_message_unref (msg);
            continue;
        }
        result.path = pathFromResponse (msg);
        // A success without a usable local path, such as a file on another host, counts as
        // answered, so the fallbacks do not open a second dialog.
        result.status = result.path.empty() ? 1 : 0;
        dbus_message_unref (msg);
        break;
    }
}
} // namespace

PortalResult portalFileChooser (bool save, const std::string& title, const std::string& suggestedName,
                                const std::string& startFolder, const std::vector<FileFilter>& filters,
                                const std::atomic<bool>* stop)
{
    PortalResult result;
    DBusError err;
    dbus_error_init (&err);
    // A private connection, because awaitResponse pops and drops every message it does not want;
    // on the shared one those could belong to other users in the process.
    DBusConnection* conn = dbus_bus_get_private (DBUS_BUS_SESSION, &err);
    if (conn == nullptr || dbus_error_is_set (&err))
    {
        if (dbus_error_is_set (&err))
            dbus_error_free (&err);
        if (conn != nullptr)
        {
            dbus_connection_close (conn);
            dbus_connection_unref (conn);
        }
        return result;
    }
    auto closeConnection = [conn] {
        // libdbus requires a private connection to be closed before its last reference goes.
        dbus_connection_close (conn);
        dbus_connection_unref (conn);
    };
    // By default libdbus ends the whole process when a bus connection is lost.
    dbus_connection_set_exit_on_disconnect (conn, false);
    const char* unique = dbus_bus_get_unique_name (conn);
    if (unique == nullptr)
    {
        closeConnection();
        return result;
    }

    ++counter;
    const std::string token = "vantelo_" + std::to_string (static_cast<long long> (getpid())) + "_" + std::to_string (counter);
    // An object path element may hold only letters, digits and underscores, so ":1.42" becomes
    // "1_42", the form the portal uses itself. With process 1234 the path ends in
    // "/1_42/vantelo_1234_1".
    std::string senderPart = unique;
    if (! senderPart.empty() && senderPart[0] == ':')
        senderPart.erase (0, 1);
    for (auto& c : senderPart)
        if (c == '.')
            c = '_';
    const std::string expectedPath = "/org/freedesktop/portal/desktop/request/" + senderPart + "/" + token;

    DBusMessage* call = dbus_message_new_method_call ("org.freedesktop.portal.Desktop",
                                                      "/org/freedesktop/portal/desktop",
                                                      "org.freedesktop.portal.FileChooser",
                                                      save ? "SaveFile" : "OpenFile");
    if (call == nullptr)
    {
        closeConnection();
        return result;
    }
    appendOptions (call, title, token, save, suggestedName, startFolder, filters);

    // Subscribe before sending, so that a Response which arrives quickly is not lost.
    const std::string openRule = matchRule (expectedPath, {});
    // Given an error to fill, this call waits for the bus to confirm, so the rule is in force
    // before the request is sent.
    dbus_bus_add_match (conn, openRule.c_str(), &err);
    dbus_connection_flush (conn);
    if (dbus_error_is_set (&err))
    {
        dbus_error_free (&err);
        dbus_message_unref (call);
        closeConnection();
        return result;
    }

    // The 30 seconds cover only the portal's acceptance of the request; the time the user takes is
    // spent in awaitResponse.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block (conn, call, 30000, &err);
    dbus_message_unref (call);
    if (reply == nullptr || dbus_error_is_set (&err))
    {
        if (dbus_error_is_set (&err))
            dbus_error_free (&err);
        if (reply != nullptr)
            dbus_message_unref (reply);
        dbus_bus_remove_match (conn, openRule.c_str(), nullptr);
        closeConnection();
        return result;
    }

    // Replies are routed only from the called connection, so its name is the one to
    // trust: any other client on the bus could emit a Response on the predictable path.
    const char* replier = dbus_message_get_sender (reply);
    const std::string portalOwner = replier != nullptr ? replier : "";
    // Stands when the reply holds no object path. A portal may also name a path other than the
    // predicted one, and then both are listened on.
    std::string handle = expectedPath;
    DBusMessageIter replyArgs;
    if (dbus_message_iter_init (reply, &replyArgs) && dbus_message_iter_get_arg_type (&replyArgs) == DBUS_TYPE_OBJECT_PATH)
    {
        const char* p = nullptr;
        dbus_message_iter_get_basic (&replyArgs, &p);
        handle = p;
    }
    dbus_message_unref (reply);

    // The narrow rules are added before the open one is removed, so there is no moment in which a
    // Response would go unheard.
    const std::string expectedRule = matchRule (expectedPath, portalOwner);
    dbus_bus_add_match (conn, expectedRule.c_str(), &err);
    // err is used again for the next rule, and libdbus expects it to be unset then.
    if (dbus_error_is_set (&err))
        dbus_error_free (&err);
    // Stays empty when the handle is the expected path, which later tells that there is no second
    // rule to remove.
    std::string handleRule;
    if (handle != expectedPath)
    {
        handleRule = matchRule (handle, portalOwner);
        dbus_bus_add_match (conn, handleRule.c_str(), &err);
        if (dbus_error_is_set (&err))
            dbus_error_free (&err);
    }
    dbus_bus_remove_match (conn, openRule.c_str(), nullptr);
    dbus_connection_flush (conn);

    awaitResponse (conn, handle, expectedPath, portalOwner, stop, result);

    dbus_bus_remove_match (conn, expectedRule.c_str(), nullptr);
    if (! handleRule.empty())
        dbus_bus_remove_match (conn, handleRule.c_str(), nullptr);
    closeConnection();
    return result;
}
} // namespace vantelo
