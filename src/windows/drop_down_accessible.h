#pragma once

// Makes every DropDownList answer screen readers as a combo box named by its
// accessible name, with its current entry as value and (unless it has one of
// its own) as description, its popup list as its one child, and the actions
// that open and close that list. Safe to call more than once.
void installDropDownAccessible();
