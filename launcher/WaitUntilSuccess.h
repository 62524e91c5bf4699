// Runs freshly made operators in retry rounds until one is accepted or the chooser says to stop.
//
//   engine::Routine rounds = WaitUntilSuccess<HybridWebDataReader>::Run(
//       [url, md5](int32_t retry, int32_t timeout) { return std::make_shared<HybridWebDataReader>(url, md5, retry, timeout, true); },
//       [&data](const std::shared_ptr<HybridWebDataReader>& op) { data = op->Data(); return true; },
//       [this](const std::string& text, std::function<void(bool)> answer) { ShowRetryDialog(std::move(answer)); });
//   co_await std::move(rounds);
//
// Make the routine first and await it by name: GCC 12 destroys the by-value captures of lambda
// temporaries inside a co_await expression once too often.
//
// A round tries up to `workerCount` operators one after another and stops at the first accepted one.
// After a failed round the chooser is asked (with an empty text); answer(true) ends Run without success,
// answer(false) starts the next round with `retryGrowth` more attempts and `timeoutGrowth` more seconds.
// Every tuning value is raised to its minimum (3 attempts, 30 s, 2, 10 s, 3 workers). Run gives no result:
// the caller's checker stores what it accepted. Main thread only; `answer` may be called at once or in
// any later frame, also after Run has ended.
#pragma once

#include "engine/core/Routine.h"
#include "launcher/HybridDataOperator.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace ZorvaHybrid {

template <class T>
class WaitUntilSuccess {
    static_assert(std::is_base_of_v<HybridDataOperator, T>, "WaitUntilSuccess runs HybridDataOperator types");

public:
    // Makes the operator for (attempts, seconds); null for none (it still uses up a worker).
    using OperatorGetter = std::function<std::shared_ptr<T>(int32_t retryCount, int32_t timeout)>;
    // Accepts (true) or rejects an operator that succeeded; an error it raises rejects the operator.
    using ResultChecker = std::function<bool(const std::shared_ptr<T>& op)>;
    using Answer = std::function<void(bool finish)>;
    using Chooser = std::function<void(const std::string& text, Answer answer)>;

    static constexpr int32_t _MIN_RETRY_COUNT = 3;
    static constexpr int32_t _MIN_TIMEOUT = 30;

    WaitUntilSuccess() = default;

    static engine::Routine Run(OperatorGetter operatorGetter, ResultChecker resultChecker = {},
                               Chooser chooseFinishOrNot = {}, int32_t operationRetry = -1,
                               int32_t operationTimeout = -1, int32_t retryGrowth = 0, int32_t timeoutGrowth = 0,
                               int32_t workerCount = -1) {
        int32_t retry = std::max(operationRetry, _MIN_RETRY_COUNT);
        int32_t timeout = std::max(operationTimeout, _MIN_TIMEOUT);
        const int32_t rg = std::max(retryGrowth, 2);
        const int32_t tg = std::max(timeoutGrowth, 10);
        const int32_t workers = std::max(workerCount, 3);
        bool success = false;
        // Shared with the answer function, which may outlive this routine.
        struct Choice {
            bool keepTrying = true;
            bool answered = false;
        };
        auto choice = std::make_shared<Choice>();

        while (choice->keepTrying) {
            int32_t workersLeft = workers;
            std::string text;
            while (!success && workersLeft > 0) {
                std::shared_ptr<T> op = operatorGetter(retry, timeout);
                if (op) {
                    co_await op->Operation();
                    if (op->Success()) {
                        if (!resultChecker) {
                            success = true;
                        } else {
                            try {
                                success = resultChecker(op);
                            } catch (...) {
                                success = false;
                            }
                        }
                    }
                }
                --workersLeft;
            }
            if (success) {
                choice->keepTrying = false;
                co_return;
            }
            if (chooseFinishOrNot) {
                choice->answered = false;
                chooseFinishOrNot(text, [choice](bool finish) {
                    choice->keepTrying = !finish;
                    choice->answered = true;
                });
                // Named, not a temporary of the co_await: GCC 12 destroys the by-value captures of a lambda
                // temporary in a co_await expression once too often.
                engine::WaitUntil answered([c = choice.get()] { return c->answered; });
                co_await answered;
            }
            if (!choice->keepTrying) co_return;
            retry += rg;
            timeout += tg;
            co_await _GENERAL_SPAN;
        }
    }

private:
    static inline const engine::WaitForSeconds _GENERAL_SPAN{0.2};
};

} // namespace ZorvaHybrid
