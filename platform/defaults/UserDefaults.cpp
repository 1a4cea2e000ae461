#include "platform/defaults/UserDefaults.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/error/EscapedText.h"
#include "platform/error/UTF8.h"
#include "platform/fs/FileContents.h"

namespace quorin::defaults {

namespace detail {

struct ObserverEntry {
    std::recursive_mutex callMutex;  // recursive: an observer may cancel itself
    bool active = true;
    std::string key;
    UserDefaults::Observer observer;
};

}  // namespace detail

namespace {

constexpr const char* kFormatKey = "format";
constexpr const char* kValuesKey = "values";
constexpr int kFormat = 1;

Error storeError(UserDefaults::ErrorCode code, Error underlying, const std::string& what, const std::filesystem::path& file) {
    Error error(UserDefaults::kErrorDomain, code, what + ": " + escapePath(file));
    error.setInfo(Error::kFilePathKey, file);
    error.setUnderlying(std::move(underlying));
    return error;
}

Error storeError(UserDefaults::ErrorCode code, int errnoValue, const std::string& what, const std::filesystem::path& file) {
    return storeError(code, posixError(errnoValue, what), what, file);
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

std::filesystem::path damagedName(const std::filesystem::path& file) {
    const auto base = file.string() + ".damaged-" + utcStamp();
    std::filesystem::path candidate = base;
    std::error_code ignored;
    for (int n = 2; std::filesystem::exists(candidate, ignored); ++n) {
        candidate = base + "-" + std::to_string(n);
    }
    return candidate;
}

std::mutex standardMutex;
std::shared_ptr<UserDefaults> standardStore;

}  // namespace

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        cancel();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void Subscription::cancel() {
    if (!entry_) return;
    {
        std::lock_guard lock(entry_->callMutex);
        entry_->active = false;
        entry_->observer = nullptr;
    }
    entry_.reset();
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    return std::make_shared<UserDefaults>(std::nullopt);
}

Result<std::shared_ptr<UserDefaults>> UserDefaults::open(std::filesystem::path file) {
    auto store = std::make_shared<UserDefaults>(file);
    std::error_code kind;
    if (std::filesystem::is_directory(file, kind)) return storeError(readFailed, EISDIR, "The defaults file is a folder", file);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return store;
        return storeError(readFailed, errno, "Cannot read the defaults file", file);
    }
    std::stringstream contents;
    contents << in.rdbuf();
    if (in.bad()) return storeError(readFailed, errno, "Cannot read the defaults file", file);

    auto parsed = nlohmann::ordered_json::parse(contents.str(), nullptr, /*allow_exceptions=*/false);
    const bool valid = !parsed.is_discarded() && parsed.is_object() && parsed.contains(kFormatKey) &&
                       parsed[kFormatKey] == kFormat && parsed.contains(kValuesKey) && parsed[kValuesKey].is_object();
    if (!valid) {
        auto aside = damagedName(file);
        std::error_code error;
        std::filesystem::rename(file, aside, error);
        if (error) return storeError(readFailed, error.value(), "Cannot set the damaged defaults file aside", file);
        store->damagedFile_ = aside;
        return store;
    }
    for (auto it = parsed[kValuesKey].begin(); it != parsed[kValuesKey].end(); ++it) {
        store->values_.emplace(it.key(), PropertyValue::fromTagged(it.value()));
    }
    return store;
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    if (!standardStore) standardStore = inMemory();
    return standardStore;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> store) {
    std::lock_guard lock(standardMutex);
    standardStore = std::move(store);
}

std::optional<PropertyValue> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(valuesMutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

Result<void> UserDefaults::set(std::string_view key, PropertyValue value) {
    return change(key, std::move(value));
}

Result<void> UserDefaults::remove(std::string_view key) {
    return change(key, std::nullopt);
}

std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(valuesMutex_);
    std::vector<std::string> result;
    result.reserve(values_.size());
    for (const auto& entry : values_) result.push_back(entry.first);
    return result;
}

Result<void> UserDefaults::change(std::string_view key, std::optional<PropertyValue> value) {
    // JSON text must be UTF-8: anything else would be written altered and read back as another value.
    if (!utf8::isValid(key) || (value && !value->isStorable())) {
        return Error(kErrorDomain, invalidText, "Text that is not UTF-8 cannot be a settings key or dictionary key");
    }
    Result<void> written;
    bool changed = false;
    {
        std::lock_guard order(writeMutex_);
        std::string contents;
        {
            std::lock_guard lock(valuesMutex_);
            auto it = values_.find(key);
            if (value) {
                if (it == values_.end()) {
                    values_.emplace(std::string(key), std::move(*value));
                    changed = true;
                } else if (!(it->second == *value)) {
                    it->second = std::move(*value);
                    changed = true;
                }
            } else if (it != values_.end()) {
                values_.erase(it);
                changed = true;
            }
            if (changed && file_) {
                nlohmann::ordered_json document{{kFormatKey, kFormat}, {kValuesKey, nlohmann::ordered_json::object()}};
                for (const auto& [k, v] : values_) document[kValuesKey][k] = v.tagged();
                // Strict: the check above leaves no text that is not UTF-8 to replace.
                contents = document.dump(1, '\t', false, nlohmann::ordered_json::error_handler_t::strict);
            }
        }
        if (changed && file_) written = write(contents);
    }
    if (changed) notify(std::string(key));
    return written;
}

Result<void> UserDefaults::write(const std::string& contents) const {
    if (auto replaced = fs::replaceFileContents(*file_, contents); !replaced.ok()) {
        return storeError(writeFailed, replaced.error(), "Cannot save the defaults file", *file_);
    }
    return {};
}

Subscription UserDefaults::observe(std::string key, Observer observer) {
    auto entry = std::make_shared<detail::ObserverEntry>();
    entry->key = std::move(key);
    entry->observer = std::move(observer);
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(entry);
    return Subscription(entry);
}

void UserDefaults::notify(const std::string& key) {
    std::vector<std::shared_ptr<detail::ObserverEntry>> targets;
    {
        std::lock_guard lock(observersMutex_);
        for (const auto& weak : observers_) {
            if (auto entry = weak.lock(); entry && (entry->key.empty() || entry->key == key)) targets.push_back(entry);
        }
    }
    for (const auto& entry : targets) {
        std::lock_guard call(entry->callMutex);
        if (!entry->active || !entry->observer) continue;
        auto observer = entry->observer;  // the observer may cancel itself while it runs
        observer(key);
    }
}

}  // namespace quorin::defaults
