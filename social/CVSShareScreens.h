#pragma once
// Puts the share screens (share-to list, edit screen, web login, friend
// picker and icon sheet) into the view-controller factory, each over the
// controller service that asks for it. Called once at start-up.

void registerShareScreens();
