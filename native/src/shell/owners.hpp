#pragma once
// Owners of the references the shell holds on GLib, GObject, JavaScriptCore and
// WebKit values: each owner gives back its one reference when it goes, on every
// path, so no reference is released by hand. All of them live on the main thread.
#include <webkit2/webkit2.h>

#include <memory>

namespace ruvo::shell {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

// Any GObject: JavaScriptCore values and contexts, streams, responses, managers.
template <class Object>
using ObjectPtr = std::unique_ptr<Object, ObjectUnref>;
using JscValuePtr = ObjectPtr<JSCValue>;
using JscContextPtr = ObjectPtr<JSCContext>;
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

// A further reference of one the caller only borrows.
inline ReplyPtr add_ref(WebKitScriptMessageReply* reply) { return ReplyPtr(webkit_script_message_reply_ref(reply)); }
template <class Object>
ObjectPtr<Object> add_ref(Object* object) {
    return ObjectPtr<Object>(static_cast<Object*>(g_object_ref(object)));
}

}  // namespace ruvo::shell
