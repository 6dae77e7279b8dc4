#pragma once

/** Finds the parameter value (0..1) whose display reads target: tries step, 2 x step, ... (the value
    kept as a 32-bit float) and asks shownFor (value) what the display reads for each. The first
    value that reads target wins; when a display already reads more, the value one step before;
    1.0 when no value up to 1.0 does either. */
template <typename Number, typename ShownFor>
float searchDisplayedValue (float step, Number target, ShownFor&& shownFor)
{
    for (float v = step; v <= 1.0f; v += step)
    {
        const auto shown = shownFor (v);

        if (shown > target)
            return v - step;
        if (shown == target)
            return v;
    }

    return 1.0f;
}
