#pragma once

// The search window; a new one for every search. The search change builds it.
class SearchWin final
{
public:
    // Makes a new search window and shows it. Not built yet: tells the user so.
    static void NewSearch();
};
