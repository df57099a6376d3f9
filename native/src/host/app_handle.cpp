/*
 * Supplies the text for an already-taken window label, and makes the windowless handle refuse
 * every window request with a failure naming the label.
 */
#include "host/app_handle.hpp"

namespace ruvo {

std::string label_in_use_text(std::string_view label) {
    return "a window with label `" + std::string(label) + "` already exists";
}

Status WindowlessHandle::create_window(const WindowRequest& request, std::function<void(WindowEvent)>) {
    return fail("cannot open window `" + request.label + "`: no desktop shell is running");
}

}  // namespace ruvo
