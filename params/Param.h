#pragma once
// Named parameters: the values the show's effects, the outputs and the remotes read, each under
// a dotted name ("effects.masterGain", "output.pointRate") and, as its alias, the name of the
// window's control it mirrors ("sb16", "sb2"). A parameter has a fixed range, a default, a mark
// for whether the settings file keeps it, an atomic value and observers.
//
// Threads: value() is the one call any thread may make; it takes no lock and allocates
// nothing. Observers are added and removed on the window thread only. set() is the window
// thread's too, or that of a thread the program serialises with it over the controls (the
// show's thread under the show lock), never of two threads at once; the observers run on the
// caller's thread, after the new value is stored.
//
// Standard library only: nothing here knows the window or any other part of the program.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

class Param {
public:
    // Throws std::invalid_argument for an empty name, min > max or a default outside the range.
    Param(std::string name, std::string alias, int min, int max, int defaultValue, bool persist);
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    const std::string& name() const { return name_; }
    const std::string& alias() const { return alias_; }
    int min() const { return min_; }
    int max() const { return max_; }
    int defaultValue() const { return default_; }
    bool persist() const { return persist_; }

    // Any thread: the value last stored.
    int value() const { return value_.load(std::memory_order_acquire); }

    // Window thread: stores v clamped to [min, max]; true when that changed the value. Then the
    // observers run, in the order they were added, with the new value. An observer that sets
    // this parameter again (a handler that snaps a value) supersedes the notification under
    // way: every observer hears the newer value, and none hears the older one after it.
    bool set(int v);

    // Window thread: adds an observer, told of every later change; returns its id. One added
    // while the observers run is first told of the next change.
    int observe(std::function<void(int)> fn);
    // Window thread: removes an observer (also from inside a notification: it is not run again).
    void unobserve(int id);

private:
    struct Observer {
        int id;
        std::shared_ptr<const std::function<void(int)>> fn;  // null once removed
    };

    std::string name_, alias_;
    int min_, max_, default_;
    bool persist_;
    std::atomic<int> value_;
    std::vector<Observer> observers_;
    int nextId_ = 1;
    int notifying_ = 0;        // depth of notifications under way
    unsigned generation_ = 0;  // counts the stores, so that a nested set supersedes
};

// The registry of parameters; it owns them, and a parameter keeps its address for the
// registry's life. Names and aliases are unique together: no name is another's alias.
class ParamSet {
public:
    ParamSet() = default;
    ParamSet(ParamSet&&) = default;
    ParamSet& operator=(ParamSet&&) = default;

    // Throws std::invalid_argument for a name or alias already taken (and as Param does).
    Param& add(std::string name, std::string alias, int min, int max, int def, bool persist);
    // The parameter of that name, else the one of that alias, else nullptr.
    Param* find(std::string_view nameOrAlias);
    const Param* find(std::string_view nameOrAlias) const;
    // The parameter a reader of the program needs: throws std::logic_error when there is none.
    const Param& at(std::string_view nameOrAlias) const;
    // Every parameter in the order added.
    const std::vector<std::unique_ptr<Param>>& all() const { return params_; }

private:
    std::vector<std::unique_ptr<Param>> params_;
};

}  // namespace lumivex
