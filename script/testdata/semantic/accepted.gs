include "lib_defines.gs"
class Shape
{
  public int Area(int w, int h);
  public int Area(int w, int h);
  public int Area(int w, int h) { return w * h; }
  public void Scale(float by) { }
};
class Square isclass Shape
{
  int side;
  int F(void)
  {
    int i = Lib.Size;
    Scale(2);
    switch (i) { case Lib.Size: break; case -2147483647 - 1: ; default: ; }
    for (;;) { return Area(side, side); }
    return 0;
  }
  void G(void) { while (side < 3) { side++; } }
};
