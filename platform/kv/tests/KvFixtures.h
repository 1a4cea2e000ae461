/*
 * Gives the kv tests two observable classes whose properties can be reached by key as well as by
 * ordinary methods. The setters go through assign() with the key's name, so a plain setName()
 * notifies observers too. The tables also say which computed keys follow which others: a new
 * nickname reaches displayName and, through that, greeting. Employee builds on Person's table and
 * adds a key and a dependency of its own.
 */
#pragma once
// Small observable classes shared by the kv tests.

#include <memory>
#include <optional>
#include <string>

#include "platform/kv/Object.h"

namespace kvtest {

using quorin::kv::PropertyTable;
using quorin::kv::PropertyTableBuilder;

class Person : public quorin::kv::Object {
public:
    static const PropertyTable& table() {
        static const auto t = PropertyTableBuilder<Person>()
                                  .stored("name", &Person::name_)
                                  .stored("age", &Person::age_)
                                  .stored("nickname", &Person::nickname_)
                                  .stored("buddy", &Person::buddy_)
                                  .computed<std::string>("displayName", [](const Person& p) { return p.displayName(); })
                                  .computed<std::string>("greeting", [](const Person& p) { return "Hi " + p.displayName(); })
                                  .computed<std::string>(
                                      "label", [](const Person& p) { return p.name_; },
                                      [](Person& p, std::string v) { p.setName(std::move(v)); })
                                  .dependent("displayName", {"name", "nickname"})
                                  .dependent("greeting", {"displayName"})
                                  .dependent("label", {"name"})
                                  .build();
        return t;
    }
    // Virtual, so access by key on an Employee finds title even from code that knows it only as an
    // Object.
    const PropertyTable& propertyTable() const override { return table(); }

    const std::string& name() const { return name_; }
    void setName(std::string name) { assign("name", name_, std::move(name)); }
    // A nickname that is set wins, even an empty one; the name is only the fallback.
    std::string displayName() const { return nickname_.value_or(name_); }
    void setBuddy(std::shared_ptr<Person> buddy) { assign("buddy", buddy_, std::move(buddy)); }
    std::int64_t age() const { return age_; }

private:
    std::string name_;
    std::int64_t age_ = 0;
    // Optional, so writing none by key clears it, where name and age refuse none.
    std::optional<std::string> nickname_;
    std::shared_ptr<Person> buddy_;
};

class Employee : public Person {
public:
    static const PropertyTable& table() {
        // The extra dependency joins title to the inherited name and nickname instead of replacing
        // them.
        static const auto t = PropertyTableBuilder<Employee>(&Person::table())
                                  .stored("title", &Employee::title_)
                                  .dependent("displayName", {"title"})
                                  .build();
        return t;
    }
    const PropertyTable& propertyTable() const override { return table(); }

private:
    std::string title_;
};

}  // namespace kvtest
