class S
{
  void V(void) { }
  void F(void)
  {
    int i; float f;
    if (V()) ;
    while (V()) ;
    for (V(); V(); V()) ;
    for (V(); ; V()) { break; }
    switch (i) { default: ; }
    switch (i) { case 1: ; }
    switch (f) { case 1: ; default: ; }
    switch (i) { case i: ; case 1.5: ; case -1: ; case 2 * 3: ; case 7 / 0: ; default: ; }
    case 1: ;
    wait() { on "a", "b", i: ; }
    break;
    continue;
    default: ;
    switch (i) { case 1: continue; default: ; default: ; }
    wait() { }
    wait() { on "a", 3: ; }
  }
};
