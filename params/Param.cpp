#include "params/Param.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace lumivex {

Param::Param(std::string name, std::string alias, int min, int max, int defaultValue, bool persist)
    : name_(std::move(name)),
      alias_(std::move(alias)),
      min_(min),
      max_(max),
      default_(defaultValue),
      persist_(persist),
      value_(defaultValue) {
    if (name_.empty()) throw std::invalid_argument("a parameter needs a name");
    if (min_ > max_)
        throw std::invalid_argument("parameter " + name_ + ": range " + std::to_string(min_) +
                                    ".." + std::to_string(max_) + " is empty");
    if (default_ < min_ || default_ > max_)
        throw std::invalid_argument("parameter " + name_ + ": default " + std::to_string(default_) +
                                    " outside " + std::to_string(min_) + ".." +
                                    std::to_string(max_));
}

bool Param::set(int v) {
    v = std::clamp(v, min_, max_);
    // Stores are serialised, so the caller's read sees the last one.
    if (v == value_.load(std::memory_order_relaxed)) return false;
    value_.store(v, std::memory_order_release);
    const unsigned generation = ++generation_;
    // Observers added from here on wait for the next change; removed ones are skipped. The
    // list is compacted only when no notification is under way, so the indices hold.
    const std::size_t count = observers_.size();
    ++notifying_;
    for (std::size_t i = 0; i < count && generation_ == generation; ++i) {
        const auto fn = observers_[i].fn;  // kept alive should the observer remove itself
        if (fn) (*fn)(v);
    }
    if (--notifying_ == 0)
        std::erase_if(observers_, [](const Observer& o) { return o.fn == nullptr; });
    return true;
}

int Param::observe(std::function<void(int)> fn) {
    const int id = nextId_++;
    observers_.push_back({id, std::make_shared<const std::function<void(int)>>(std::move(fn))});
    return id;
}

void Param::unobserve(int id) {
    for (Observer& o : observers_)
        if (o.id == id) o.fn = nullptr;
    if (notifying_ == 0)
        std::erase_if(observers_, [](const Observer& o) { return o.fn == nullptr; });
}

Param& ParamSet::add(std::string name, std::string alias, int min, int max, int def, bool persist) {
    auto p = std::make_unique<Param>(std::move(name), std::move(alias), min, max, def, persist);
    for (const auto& other : params_) {
        for (const std::string* taken : {&other->name(), &other->alias()}) {
            if (taken->empty()) continue;
            if (*taken == p->name() || *taken == p->alias())
                throw std::invalid_argument("parameter " + p->name() + ": '" + *taken +
                                            "' is taken by " + other->name());
        }
    }
    if (p->name() == p->alias())
        throw std::invalid_argument("parameter " + p->name() + " is its own alias");
    params_.push_back(std::move(p));
    return *params_.back();
}

const Param* ParamSet::find(std::string_view nameOrAlias) const {
    if (nameOrAlias.empty()) return nullptr;
    for (const auto& p : params_)
        if (p->name() == nameOrAlias) return p.get();
    for (const auto& p : params_)
        if (p->alias() == nameOrAlias) return p.get();
    return nullptr;
}

const Param& ParamSet::at(std::string_view nameOrAlias) const {
    if (const Param* p = find(nameOrAlias)) return *p;
    throw std::logic_error("there is no parameter named " + std::string(nameOrAlias));
}

Param* ParamSet::find(std::string_view nameOrAlias) {
    return const_cast<Param*>(std::as_const(*this).find(nameOrAlias));
}

}  // namespace lumivex
