/* A drag source as a file manager is one, for the drag-and-drop tests: it offers one file
   address to a window over the X drag-and-drop protocol, asks for the action it is told
   (Move, as a file manager does when the user drags without a modifier), drops, and prints
   what the window answered:
       status <accepted 0|1> <action name>
       finished <accepted 0|1> <action name>
   Usage: xdnd_source WINDOW_ID FILE_URI ACTION   (ACTION: XdndActionMove, XdndActionCopy) */

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* display;
static Window source, target;

static Atom atom (const char* name)
{
    return XInternAtom (display, name, False);
}

static void sendMessage (const char* type, long l1, long l2, long l3, long l4)
{
    XEvent e;
    memset (&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = target;
    e.xclient.message_type = atom (type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) source;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent (display, target, False, NoEventMask, &e);
    XFlush (display);
}

static void printAction (const char* what, long accepted, Atom action)
{
    char* name = action != None ? XGetAtomName (display, action) : NULL;
    printf ("%s %ld %s\n", what, accepted, name != NULL ? name : "None");
    fflush (stdout);
    if (name != NULL)
        XFree (name);
}

/* Serves the file address to the window, and waits for the client message named. Returns
   0 and fills reply when it came within the time. */
static int waitFor (const char* type, const char* uri, XClientMessageEvent* reply)
{
    const time_t until = time (NULL) + 10;
    while (time (NULL) < until)
    {
        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);
            if (e.type == SelectionRequest)
            {
                XSelectionRequestEvent* r = &e.xselectionrequest;
                XEvent n;
                memset (&n, 0, sizeof n);
                n.xselection.type = SelectionNotify;
                n.xselection.requestor = r->requestor;
                n.xselection.selection = r->selection;
                n.xselection.target = r->target;
                n.xselection.time = r->time;
                n.xselection.property = None;
                if (r->target == atom ("text/uri-list"))
                {
                    XChangeProperty (display,
                                     r->requestor,
                                     r->property,
                                     r->target,
                                     8,
                                     PropModeReplace,
                                     (const unsigned char*) uri,
                                     (int) strlen (uri));
                    n.xselection.property = r->property;
                }
                XSendEvent (display, r->requestor, False, NoEventMask, &n);
                XFlush (display);
            }
            else if (e.type == ClientMessage && e.xclient.message_type == atom (type))
            {
                *reply = e.xclient;
                return 0;
            }
        }
        fd_set fds;
        FD_ZERO (&fds);
        FD_SET (ConnectionNumber (display), &fds);
        struct timeval tick = { 0, 100000 };
        select (ConnectionNumber (display) + 1, &fds, NULL, NULL, &tick);
    }
    return 1;
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf (stderr, "usage: xdnd_source WINDOW_ID FILE_URI ACTION\n");
        return 2;
    }
    display = XOpenDisplay (NULL);
    if (display == NULL)
        return 2;
    target = (Window) strtoul (argv[1], NULL, 0);
    char uri[4096];
    snprintf (uri, sizeof uri, "%s\r\n", argv[2]);
    const Atom action = atom (argv[3]);

    source = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner (display, atom ("XdndSelection"), source, CurrentTime);
    /* A file manager also lists the actions it offers. */
    Atom offered[] = { action };
    XChangeProperty (display, source, atom ("XdndActionList"), XA_ATOM, 32, PropModeReplace, (unsigned char*) offered, 1);

    /* The middle of the window, in root coordinates. */
    XWindowAttributes attributes;
    XGetWindowAttributes (display, target, &attributes);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates (
        display, target, DefaultRootWindow (display), attributes.width / 2, attributes.height / 2, &x, &y, &child);

    sendMessage ("XdndEnter", 5L << 24, (long) atom ("text/uri-list"), 0, 0);
    XClientMessageEvent reply;
    int status = 1;
    for (int i = 0; i < 3; ++i) /* a few moves, as a hand makes them */
    {
        sendMessage ("XdndPosition", 0, ((long) (x + i) << 16) | (y + i), CurrentTime, (long) action);
        status = waitFor ("XdndStatus", uri, &reply);
        if (status != 0)
            break;
        printAction ("status", reply.data.l[1] & 1, (Atom) reply.data.l[4]);
    }
    if (status != 0)
    {
        printf ("status none\n");
        return 1;
    }
    sendMessage ("XdndDrop", 0, CurrentTime, 0, 0);
    if (waitFor ("XdndFinished", uri, &reply) != 0)
    {
        printf ("finished none\n");
        return 1;
    }
    printAction ("finished", reply.data.l[1] & 1, (Atom) reply.data.l[2]);
    XCloseDisplay (display);
    return 0;
}
