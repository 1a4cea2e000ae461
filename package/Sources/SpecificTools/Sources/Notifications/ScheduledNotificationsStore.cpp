/*
 * Turns the list of scheduled notifications into a JSON document and back. Saving builds one
 * object per notification, puts them in an array under "scheduled", makes the folder and replaces
 * the file. Loading runs the same steps in reverse and checks each level's shape on the way. A
 * value that is none gets no key, and a missing key reads back as none, so the writing and reading
 * halves must use the same key names. Each failure becomes an error of the store's own domain that
 * carries the file's path.
 */
#include "SpecificTools/Sources/Notifications/ScheduledNotificationsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "SpecificTools/Sources/Globals.h"
#include "platform/error/EscapedText.h"
#include "platform/fs/FileContents.h"
#include "platform/fs/SmallFiles.h"
#include "platform/xdg/Directories.h"

namespace quorin {

namespace {

using Json = nlohmann::json;

// The path goes into the message escaped, and into the error's info unescaped for code that needs
// the file itself.
Error storeFileError(ScheduledNotificationsStore::Code code, std::optional<Error> underlying, const std::string& what,
                     const std::filesystem::path& file) {
    Error error(ScheduledNotificationsStore::kErrorDomain, code, what + ": " + escapePath(file));
    error.setInfo(Error::kFilePathKey, file);
    if (underlying) error.setUnderlying(std::move(*underlying));
    return error;
}

// An errnoValue of 0 means that no system call failed, as for contents that do not parse, and the
// error then has no underlying one.
Error storeFileError(ScheduledNotificationsStore::Code code, int errnoValue, const std::string& what,
                     const std::filesystem::path& file) {
    return storeFileError(code, errnoValue != 0 ? std::optional(posixError(errnoValue, what)) : std::nullopt, what, file);
}

// None writes no key while an empty string writes "", so the two stay distinct after a reload and
// the notification still compares equal to the one saved.
void putText(Json& object, const char* key, const std::optional<std::string>& text) {
    if (text) object[key] = *text;
}

std::optional<std::string> takeText(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A number written with a fraction or exponent, such as 5.0, is a float to the JSON library and
// counts as absent here.
std::optional<std::int64_t> takeNumber(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
}

Json notificationJson(const UserNotification& notification) {
    Json object = Json::object();
    putText(object, "identifier", notification.identifier);
    putText(object, "title", notification.title);
    putText(object, "informativeText", notification.informativeText);
    putText(object, "actionButtonTitle", notification.actionButtonTitle);
    putText(object, "otherButtonTitle", notification.otherButtonTitle);
    // This is the raw tick count of WallTime::duration with no unit beside it. Changing that
    // duration's period would give every date already stored another meaning.
    if (notification.deliveryDate) object["deliveryDate"] = notification.deliveryDate->time_since_epoch().count();
    if (const auto& interval = notification.deliveryRepeatInterval) {
        Json repeat = Json::object();
        if (interval->day) repeat["day"] = *interval->day;
        if (interval->month) repeat["month"] = *interval->month;
        if (interval->year) repeat["year"] = *interval->year;
        object["deliveryRepeatInterval"] = repeat;
    }
    return object;
}

// Only a wrong structure gives none: an item that is not an object, or a repeat interval that is
// not one. A field of the wrong type is read as absent, so {"title": 5} is a notification without
// a title.
std::optional<UserNotification> notificationFromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    UserNotification notification;
    notification.identifier = takeText(object, "identifier");
    notification.title = takeText(object, "title");
    notification.informativeText = takeText(object, "informativeText");
    notification.actionButtonTitle = takeText(object, "actionButtonTitle");
    notification.otherButtonTitle = takeText(object, "otherButtonTitle");
    if (const auto date = takeNumber(object, "deliveryDate"))
        notification.deliveryDate = dispatch::WallTime(dispatch::WallTime::duration(*date));
    const auto repeat = object.find("deliveryRepeatInterval");
    // A missing key means no repetition, while an empty object gives an interval with day, month
    // and year all none. notificationJson writes the two differently as well.
    if (repeat != object.end()) {
        if (!repeat->is_object()) return std::nullopt;
        notification.deliveryRepeatInterval = ReminderRepeatInterval{
            .day = takeNumber(*repeat, "day"), .month = takeNumber(*repeat, "month"), .year = takeNumber(*repeat, "year")};
    }
    return notification;
}

}  // namespace

std::filesystem::path ScheduledNotificationsStore::defaultFile() {
    return xdg::Directories::current()->stateHome() / Globals::baseIdentifier() / "ScheduledNotifications.json";
}

Result<std::vector<UserNotification>> ScheduledNotificationsStore::load() const {
    const auto contents = fs::readSmallFile(file_, kMaximumFileBytes);
    if (!contents.ok()) {
        // Before the first save there is no file, which is a normal start and not a failure. Any
        // other error is passed on, so that the caller can tell an unread list from an empty one.
        if (contents.error() == posixError(ENOENT)) return std::vector<UserNotification>{};
        return storeFileError(readFailed, contents.error(), "Cannot read the scheduled notifications", file_);
    }
    // With exceptions off, text that is not JSON gives a discarded value. It is not an object, so
    // it ends in the same unreadableContents error as a document of the wrong shape.
    const Json document = Json::parse(contents.value(), nullptr, /*allow_exceptions=*/false);
    const auto list = document.is_object() ? document.find("scheduled") : document.end();
    if (list == document.end() || !list->is_array())
        return storeFileError(unreadableContents, 0, "The scheduled notifications are unreadable", file_);
    std::vector<UserNotification> notifications;
    for (const auto& item : *list) {
        auto notification = notificationFromJson(item);
        // One unreadable item fails the whole load, and the notifications read before it are not
        // returned.
        if (!notification) return storeFileError(unreadableContents, 0, "A scheduled notification is unreadable", file_);
        notifications.push_back(std::move(*notification));
    }
    return notifications;
}

Result<void> ScheduledNotificationsStore::save(const std::vector<UserNotification>& notifications) const {
    Json list = Json::array();
    for (const auto& notification : notifications) list.push_back(notificationJson(notification));
    const std::string contents = Json{{"scheduled", list}}.dump(1, '\t', false, Json::error_handler_t::replace);

    // The folder comes first, since on a first run nothing may have made it yet and the file is
    // written inside it.
    if (auto folder = xdg::createPrivateDirectories(file_.parent_path()); !folder.ok()) {
        return storeFileError(writeFailed, folder.error(), "Cannot save the scheduled notifications", file_);
    }
    if (auto replaced = fs::replaceFileContents(file_, contents); !replaced.ok()) {
        return storeFileError(writeFailed, replaced.error(), "Cannot save the scheduled notifications", file_);
    }
    return {};
}

}  // namespace quorin
