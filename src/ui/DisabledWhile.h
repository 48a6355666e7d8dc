#pragma once

#include <functional>
#include <vector>

namespace quarvel::ui {

// Turns widgets and actions off for a while and gives each its own state back afterwards.
class DisabledWhile
{
public:
    template <typename... Items>
    explicit DisabledWhile(Items*... items)
    {
        (disable(items), ...);
    }
    ~DisabledWhile()
    {
        for (const auto& restore : m_restore)
            restore();
    }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    template <typename Item>
    void disable(Item* item)
    {
        const bool enabled = item->isEnabled();
        item->setEnabled(false);
        m_restore.push_back([item, enabled] { item->setEnabled(enabled); });
    }

    std::vector<std::function<void()>> m_restore;
};

} // namespace quarvel::ui
