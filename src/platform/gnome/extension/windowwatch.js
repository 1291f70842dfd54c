/* The window watch of K-Vorn's popup killer, shared by both forms of the extension.
 *
 * GNOME Shell shows other programs' windows to nobody, so K-Vorn cannot see a browser's
 * pop-up on its own. This object lends it the shell's eyes and nothing more:
 *
 *   bus name   org.kvorn.WindowWatch      object  /org/kvorn/WindowWatch
 *   interface  org.kvorn.WindowWatch1
 *     List() -> (a(tssssis) windows, t serial)
 *     Close(t id) -> b
 *     signals WindowAdded((tssssis) window, t serial), WindowChanged(...), WindowRemoved(t id, t serial)
 *   a window: (id, title, class, class instance, app id, pid, "wayland" or "x11")
 *
 * Only the program that owns org.kvorn.KVorn is answered, and the signals go to it alone:
 * anyone else on the session bus could otherwise read every title or close any window.
 * The serial grows with every signal; List() says the serial its answer is current to, so
 * that K-Vorn can drop the news its answer already holds.
 */
const WATCH_BUS_NAME = 'org.kvorn.WindowWatch';
const WATCH_CLIENT_NAME = 'org.kvorn.KVorn';
const WATCH_OBJECT_PATH = '/org/kvorn/WindowWatch';
const WATCH_INTERFACE = 'org.kvorn.WindowWatch1';
const WATCH_INTERFACE_XML = `
<node>
  <interface name="org.kvorn.WindowWatch1">
    <method name="List">
      <arg type="a(tssssis)" direction="out" name="windows"/>
      <arg type="t" direction="out" name="serial"/>
    </method>
    <method name="Close">
      <arg type="t" direction="in" name="id"/>
      <arg type="b" direction="out" name="asked"/>
    </method>
    <signal name="WindowAdded">
      <arg type="(tssssis)" name="window"/>
      <arg type="t" name="serial"/>
    </signal>
    <signal name="WindowChanged">
      <arg type="(tssssis)" name="window"/>
      <arg type="t" name="serial"/>
    </signal>
    <signal name="WindowRemoved">
      <arg type="t" name="id"/>
      <arg type="t" name="serial"/>
    </signal>
  </interface>
</node>`;

function watchIsListed(w) {
    if (w.is_override_redirect())
        return false;
    const t = w.get_window_type();
    return t === Meta.WindowType.NORMAL || t === Meta.WindowType.DIALOG ||
        t === Meta.WindowType.MODAL_DIALOG || t === Meta.WindowType.UTILITY;
}

function watchRecord(w) {
    // On Wayland the class is the xdg app id of every client; the GTK application id is
    // set for GTK programs only.
    const appId = w.get_gtk_application_id() || w.get_sandboxed_app_id() || '';
    const clientType = w.get_client_type() === Meta.WindowClientType.WAYLAND ? 'wayland' : 'x11';
    return [w.get_id(), w.get_title() || '', w.get_wm_class() || '',
        w.get_wm_class_instance() || '', appId, w.get_pid(), clientType];
}

class WindowWatch {
    constructor() {
        this._impl = null;
        this._nameId = 0;
        this._clientWatchId = 0;
        this._client = null;
        this._serial = 0;
        this._windowSignals = new Map();
        this._displaySignal = 0;
    }

    enable() {
        this._impl = Gio.DBusExportedObject.wrapJSObject(WATCH_INTERFACE_XML, this);
        this._impl.export(Gio.DBus.session, WATCH_OBJECT_PATH);
        this._clientWatchId = Gio.bus_watch_name_on_connection(Gio.DBus.session,
            WATCH_CLIENT_NAME, Gio.BusNameWatcherFlags.NONE,
            (connection, name, owner) => {
                this._client = owner;
            },
            () => {
                this._client = null;
            });
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, WATCH_BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
        this._displaySignal = global.display.connect('window-created', (display, w) => {
            this._watch(w);
            if (watchIsListed(w))
                this._emit('WindowAdded', '((tssssis)t)', [watchRecord(w)]);
        });
        global.display.list_all_windows().forEach(w => this._watch(w));
    }

    disable() {
        if (this._displaySignal)
            global.display.disconnect(this._displaySignal);
        this._displaySignal = 0;
        [...this._windowSignals.keys()].forEach(w => this._unwatch(w));
        if (this._nameId)
            Gio.bus_unown_name(this._nameId);
        this._nameId = 0;
        if (this._clientWatchId)
            Gio.bus_unwatch_name(this._clientWatchId);
        this._clientWatchId = 0;
        this._client = null;
        if (this._impl)
            this._impl.unexport();
        this._impl = null;
    }

    ListAsync(params, invocation) {
        this._whenClient(invocation, () => {
            const windows = global.display.list_all_windows().filter(watchIsListed).map(watchRecord);
            invocation.return_value(new GLib.Variant('(a(tssssis)t)', [windows, this._serial]));
        });
    }

    CloseAsync([id], invocation) {
        this._whenClient(invocation, () => {
            const w = global.display.list_all_windows().find(x => x.get_id() === id);
            const asked = !!w && w.can_close();
            if (asked)
                w.delete(global.get_current_time());
            invocation.return_value(new GLib.Variant('(b)', [asked]));
        });
    }

    // The name watch may tell of a new owner a moment after that owner's first call, so a
    // caller not known yet is looked up once before it is turned away.
    _whenClient(invocation, answer) {
        const sender = invocation.get_sender();
        if (this._client !== null && sender === this._client) {
            answer();
            return;
        }
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', 'GetNameOwner', new GLib.Variant('(s)', [WATCH_CLIENT_NAME]),
            new GLib.VariantType('(s)'), Gio.DBusCallFlags.NONE, -1, null,
            (connection, result) => {
                let owner = null;
                try {
                    [owner] = connection.call_finish(result).deepUnpack();
                } catch (e) {
                    owner = null;
                }
                if (owner !== null && owner === sender) {
                    this._client = owner;
                    answer();
                } else {
                    invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                        `only ${WATCH_CLIENT_NAME} may ask this`);
                }
            });
    }

    _emit(name, signature, args) {
        this._serial += 1;
        if (!this._client)
            return;
        try {
            Gio.DBus.session.emit_signal(this._client, WATCH_OBJECT_PATH, WATCH_INTERFACE, name,
                new GLib.Variant(signature, [...args, this._serial]));
        } catch (e) {
            // The client went away in between: its successor lists the windows anew.
        }
    }

    _watch(w) {
        if (this._windowSignals.has(w))
            return;
        const changed = () => {
            if (watchIsListed(w))
                this._emit('WindowChanged', '((tssssis)t)', [watchRecord(w)]);
        };
        const ids = [
            w.connect('notify::title', changed),
            w.connect('notify::wm-class', changed),
            w.connect('notify::gtk-application-id', changed),
            w.connect('unmanaged', () => {
                this._emit('WindowRemoved', '(tt)', [w.get_id()]);
                this._unwatch(w);
            }),
        ];
        this._windowSignals.set(w, ids);
    }

    _unwatch(w) {
        const ids = this._windowSignals.get(w);
        if (ids)
            ids.forEach(id => w.disconnect(id));
        this._windowSignals.delete(w);
    }
}
