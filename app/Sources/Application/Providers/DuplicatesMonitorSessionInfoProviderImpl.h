#pragma once
// The main window's session as the monitor's popover shows it, from the presentation frontend's
// current phase: loading (or no frontend) → unavailable; choosing locations → no last scan;
// scanning or cleaning → in progress with the fraction and the path worked on (empty when none);
// scan results → what was found; clean results → what is left, or nothing remaining. A new value
// on every read. Main thread only.
//
// kv: "presentationFrontend" (writable) and "sessionInfo", announced when the frontend is
// replaced, its current phase changes, or one of the phases' values it reads changes. The phase
// counts on its own: a start over that leaves every value as it was still moves the session to
// "no last scan".

#include <memory>

#include "DuplicatesMonitor/Sources/LastSessionSection/QNDuplicatesMonitorSessionInfoProvider.h"

namespace quorin {

class PresentationFrontend;
class QNServicesLocating;

class DuplicatesMonitorSessionInfoProviderImpl final : public QNDuplicatesMonitorSessionInfoProvider {
public:
    static constexpr const char* kRuntimeName = "QNDuplicatesMonitorSessionInfoProviderImpl";
    static constexpr const char* kPresentationFrontendKey = "presentationFrontend";

    // Dates the last scan now when the locator's mixed preferences have no last scan date, so the
    // monitor counts from the first launch.
    explicit DuplicatesMonitorSessionInfoProviderImpl(std::shared_ptr<QNServicesLocating> servicesLocator);
    ~DuplicatesMonitorSessionInfoProviderImpl() override;

    const std::shared_ptr<QNServicesLocating>& servicesLocator() const { return servicesLocator_; }
    const std::shared_ptr<PresentationFrontend>& presentationFrontend() const { return presentationFrontend_; }
    void setPresentationFrontend(std::shared_ptr<PresentationFrontend> frontend);

    DuplicatesMonitorSessionInfo sessionInfo() const override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::shared_ptr<QNServicesLocating> servicesLocator_;
    std::shared_ptr<PresentationFrontend> presentationFrontend_;
};

}  // namespace quorin
