// What a screen reader is told about a view: its role, name, value and states. Builders set it;
// backends read it (the Qt backend through QAccessibleInterface objects). A view of no role is
// left out of the accessible tree and its accessible descendants count as its parent's.
#pragma once

#include <optional>
#include <string>

namespace tk {

enum class AccessibleRole {
    None,
    Group,       // a block of related views (an account)
    Button,      // pressed by its primary action
    RadioButton, // one choice of a set; `selected` marks the chosen one
    Text,        // static text; its name is the text
    ProgressBar, // its value lies in [0, 100]
};

struct Accessible {
    AccessibleRole role = AccessibleRole::None;
    std::string name;
    std::string description; // longer help, such as a reset time's full text
    std::optional<double> value;
    bool selected = false;
    bool expandable = false;
    bool expanded = false;

    friend bool operator==(const Accessible&, const Accessible&) = default;
};

// What changed between two models of one view, for the events a backend raises.
enum class AccessibleChange { Name, Value, State };

} // namespace tk
