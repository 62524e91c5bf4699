#include "launcher/HybridDataOperator.h"

#include "engine/core/Time.h"

#include <utility>

namespace ZorvaHybrid {

float HybridDataOperator::Now() { return static_cast<float>(engine::Time::realtimeSinceStartup()); }

HybridDataOperator::HybridDataOperator(int32_t retryCount, float timeout, bool checkInput)
    : retryCount_(retryCount), timeout_(timeout), deadline_(Now() + timeout), checkInput_(checkInput) {}

engine::Routine HybridDataOperator::Operation() {
    if (checkInput_) DoCheckInput();
    int32_t attempt = 1;
    while (!finish_) {
        co_await OperationAction();
        if (finish_) break;
        ++attempt;
        if (attempt > retryCount_) Fail("Operation failed, max retry reached :" + std::to_string(retryCount_));
        if (!finish_ && PastDeadline()) Fail("Operation failed, timeout");
    }
}

void HybridDataOperator::DoCheckInput() {
    if (retryCount_ < 1)
        Fail("CheckInput failed, maxRetryCount = " + std::to_string(retryCount_) + ", smaller than 1");
    if (PastDeadline()) Fail("CheckInput failed, already timeout");
}

void HybridDataOperator::Fail(std::string err) {
    if (finish_) return;
    error_ = std::move(err);
    finish_ = true;
    finishTime_ = Now();
}

void HybridDataOperator::CheckFail(bool fail, std::string message) {
    if (fail) Fail(std::move(message));
}

void HybridDataOperator::Succeed() {
    if (finish_) return;
    finish_ = success_ = true;
    finishTime_ = Now();
}

} // namespace ZorvaHybrid
