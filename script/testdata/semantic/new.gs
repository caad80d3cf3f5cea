static class S {};
game class G {}; class Th { thread void Run(void) { } };
class N
{
  void F(void)
  {
    object o; int[] a; N n;
    new int();
    new object();
    new int[1.5];
    new N(1);
    new Missing();
    new S();
    new G();
    new Th();
    a = new int[3];
    n = new N();
  }
};
