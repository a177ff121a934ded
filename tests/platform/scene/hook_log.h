/*
 * Records the order in which component hooks run, so that tests can compare it with an expected
 * list. Logged appends an entry to the shared list for each hook call, its subclasses differ in
 * the order they declare, and Only picks out one hook's entries. Nothing here empties the list, so
 * entries stay until a test clears it.
 */
#pragma once
// Test components that write their hooks into one shared list ("Late.Awake B").
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/node.h"
#include "platform/scene/registry.h"

namespace qm::test {

inline std::vector<std::string>& Hooks() {
    static std::vector<std::string> hooks;
    return hooks;
}

template <class Self>
class Logged : public Component {
public:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* hook) {
        // Self supplies the concrete component's type name, which the shared base could not know
        // otherwise.
        Hooks().push_back(TypeOf<Self>().name + "." + hook + " " + Owner()->Name());
    }
};

class Early final : public Logged<Early> {
public:
    static void Describe(ComponentType<Early>& type) { type.Order(Order::Layout); }
};
class Plain final : public Logged<Plain> {};
class Late final : public Logged<Late> {
public:
    static void Describe(ComponentType<Late>& type) { type.Order(Order::AfterLayout); }
};

// Hooks of one kind, in order ("Awake" → {"Late.Awake B", ...}).
inline std::vector<std::string> Only(const std::string& hook) {
    std::vector<std::string> out;
    for (auto& h : Hooks())
        if (h.find("." + hook + " ") != std::string::npos) out.push_back(h);
    return out;
}

}  // namespace qm::test
