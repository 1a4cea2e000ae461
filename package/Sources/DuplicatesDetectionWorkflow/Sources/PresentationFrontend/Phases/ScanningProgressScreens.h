#pragma once
// The two screens of the scanning-progress phase: an indeterminate one ("Estimating…") while the
// scan cannot measure its work yet, and a determinate one ("Scanning…") afterwards, which rebases
// the detection's bar each time it comes up so that it measures the work left from then on. Both
// read "Stopping…" once the scan is being stopped, and offer stopping until then.
//
// Key-value keys: those of the base screen, "duplicatesDetection" (following
// "phase.duplicatesDetection") and "processTitle"; "validationOfStopScan" and "processTitle"
// follow "duplicatesDetection.isStopping".

#include <memory>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"

namespace quorin {

class DuplicatesDetection;
class ScanningProgressPhase;

class BaseScanningProgressScreen : public BaseDuplicatesDetectionScreen {
public:
    static constexpr const char* kRuntimeName = "QNBaseScanningProgressScreen";
    static constexpr const char* kName = "Scan Progress";
    static constexpr const char* kDuplicatesDetectionKey = "duplicatesDetection";
    static constexpr const char* kProcessTitleKey = "processTitle";

    BaseScanningProgressScreen(Spec spec, std::weak_ptr<ScanningProgressPhase> phase);

    std::shared_ptr<ScanningProgressPhase> phase() const { return phase_.lock(); }
    void setPhase(std::weak_ptr<ScanningProgressPhase> phase) { phase_ = std::move(phase); }
    std::shared_ptr<BaseDuplicatesDetectionPhase> basePhase() const override;
    std::string name() const override { return kName; }
    // The phase's detection; none without one or once the phase has gone.
    std::shared_ptr<DuplicatesDetection> duplicatesDetection() const;

    virtual std::string processTitle() const = 0;

    // Hidden without a detection, disabled while it stops, else enabled.
    RouterValidationResult validationOfStopScan() const override;
    std::string titleOfStopScanButton() const override;
    std::string titleOfStopScanMenuItem() const override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

protected:
    // "Stopping…" while the detection stops, else the screen's own title.
    std::string titleWhileRunning(const char* runningTitle) const;

private:
    std::weak_ptr<ScanningProgressPhase> phase_;
};

class IndeterminateScanningProgressScreen final : public BaseScanningProgressScreen {
public:
    static constexpr const char* kRuntimeName = "QNIndeterminateScanningProgressScreen";
    using BaseScanningProgressScreen::BaseScanningProgressScreen;

    std::string processTitle() const override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

class DeterminateScanningProgressScreen final : public BaseScanningProgressScreen {
public:
    static constexpr const char* kRuntimeName = "QNDeterminateScanningProgressScreen";
    using BaseScanningProgressScreen::BaseScanningProgressScreen;

    std::string processTitle() const override;
    // Makes the detection's bar measure the work left from now on.
    void willActivate() override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }
};

}  // namespace quorin
