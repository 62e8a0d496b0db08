#include "automation/store_lock.hpp"

namespace quarn::automation {

std::unique_lock<std::recursive_mutex> lock_store() {
    static std::recursive_mutex store;
    return std::unique_lock(store);
}

}  // namespace quarn::automation
