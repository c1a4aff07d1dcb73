#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "credential_store.hpp"

namespace tolvar::credentials::testing {

// Collects replies as they arrive on the store's worker, and waits for a given number of them.
class Replies {
 public:
  Reply next() {
    std::lock_guard lock(mutex_);
    size_t index = expected_++;
    return [this, index](CredentialResult r) {
      std::lock_guard lock(mutex_);
      order_.push_back(index);
      results_.resize(std::max(results_.size(), index + 1));
      results_[index] = std::move(r);
      threads_.push_back(std::this_thread::get_id());
      done_.notify_all();
    };
  }
  // Every reply asked for so far, by request; false if they did not all come within 30 seconds.
  bool wait_all() {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, std::chrono::seconds(30), [this] { return order_.size() == expected_; });
  }
  const CredentialResult& operator[](size_t i) const { return results_[i]; }
  const std::vector<size_t>& order() const { return order_; }
  const std::vector<std::thread::id>& threads() const { return threads_; }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  size_t expected_ = 0;
  std::vector<size_t> order_;
  std::vector<CredentialResult> results_;
  std::vector<std::thread::id> threads_;
};

}  // namespace tolvar::credentials::testing
